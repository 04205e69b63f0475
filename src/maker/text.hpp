#pragma once
// Text on a Maker product: which text options the native builder covers, the text laid out in
// the default text font as regions in millimetres, and the text placed beside the product body
// with its backing plate.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/contours.hpp"
#include "maker/glyphs.hpp"
#include "maker/result.hpp"
#include "maker/road.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace maker::text {

inline constexpr const char* kInvalidText = "INVALID_MAKER_TEXT";
inline constexpr const char* kNotPorted = "MAKER_FEATURE_NOT_PORTED";
inline constexpr const char* kInvalidFont = "INVALID_MAKER_FONT";
inline constexpr const char* kUnsupportedGlyph = "UNSUPPORTED_MAKER_GLYPH";
inline constexpr const char* kEmptyText = "EMPTY_MAKER_TEXT";

inline constexpr const char* kDefaultFont = "BeVietnamProBold";
inline constexpr std::size_t kMaxUtf16Units = 200;
inline constexpr double kPoint = 0.35277777777777775;  // millimetres, 25.4 / 72

// A JSON number of the object as a 64-bit float; the fallback for an absent or non-numeric member.
double number(const common::Json& object, std::string_view key, double fallback);

using products::Road;

// Whether the native builder can build these text options (an empty or blank text always can).
bool supported(const common::Json& text);
// What the script's build takes besides: any font, the side "on", a curve, offsets and a
// smoothed plate.
bool supported_in_script(const common::Json& text);

// The options contours() lays out with, after they passed their checks.
struct Options {
    std::string s;        // as given, before normalisation
    double size_mm = 8;   // `size`, converted from points when `unit` is "pt"
    double tracking = 0;  // mm added after every glyph
    double line_gap = 1.15;
    double curve = 0;     // -100..100: the share of a half turn the widest line is bent through
};
// Checks the options in the order the builder does (keys and types, then what the road builds,
// then the ranges): "INVALID_MAKER_TEXT" or "MAKER_FEATURE_NOT_PORTED".
Result<Options> read_options(const common::Json& text, Road road = Road::native);

// One line of the normalised text, each character with its glyph and its share of the width.
struct Line {
    std::vector<char32_t> chars;
    std::vector<std::uint32_t> glyphs;
    std::vector<double> steps;  // advance * scale + tracking, mm
    double width = 0;           // the sum of the steps, in order
};
struct Layout {
    double scale = 0;      // mm per font unit
    double tolerance = 0;  // curve flattening, mm
    std::vector<Line> lines;
};
// The text in NFC, split at line feeds; a character the font has no glyph for fails with
// "UNSUPPORTED_MAKER_GLYPH: " followed by every such character of the text, each once.
Result<Layout> layout(const glyphs::Face& face, const Options& options, const common::CancelFlag& cancel);

// Regions in mm, y up, every ring counter-clockwise, centred on the origin by their bounding box.
struct Text {
    std::vector<contours::Region> regions;
    double width = 0;
    double height = 0;
    bool arc_eased = false;  // the text is too short for its curve, which was eased to keep glyphs apart
};
// Validates the options, reads the font (face 0) and outlines the text.
Result<Text> contours(std::span<const std::uint8_t> font, const common::Json& text, const common::CancelFlag& cancel,
                      Road road = Road::native);

// A keychain ring hung on the plate instead of the picture; millimetres and degrees as the
// picture's ring takes them.
struct PlateRing {
    double outer_diameter = 0, inner_diameter = 0, angle_degrees = 0, overlap = 0, height = 0;
};

struct Placed {
    std::vector<contours::Region> text;
    std::vector<contours::Region> plate;  // empty without a plate
    std::vector<contours::Region> ring;   // the plate's ring when it is printed lower than the plate
};
// Moves the text beside the product regions by `side` and `gap` (on the picture's centre for
// "on"), then by `offX`/`offY`, and, unless `plateOn` is false, traces a plate around it `plateW`
// wide, its corners rounded by `plateSmooth`, with the ring when one is given. Tension is the
// picture's smoothing tension.
Result<Placed> placed(const Text& outline, const common::Json& text, const std::vector<contours::Region>& product,
                      const common::CancelFlag& cancel, double tension,
                      const std::optional<PlateRing>& ring = std::nullopt);

// Flattens one glyph into contours in the layout frame (mm, y down, lines going downwards).
class Builder final : public glyphs::Pen {
public:
    Builder(double scale, double origin_x, double origin_y, double tolerance)
        : scale_(scale), origin_x_(origin_x), origin_y_(origin_y), tolerance_(tolerance) {}

    void move_to(float x, float y) override;
    void line_to(float x, float y) override;
    void quad_to(float x1, float y1, float x, float y) override;
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override;
    void close() override;
    // Finishes the contour still being drawn once the glyph is outlined.
    void flush();

    const std::vector<contours::Ring>& finished() const { return contours_; }

private:
    contours::Point map(float x, float y) const;

    std::vector<contours::Ring> contours_;
    contours::Ring current_;
    contours::Point last_;
    double scale_;
    double origin_x_;
    double origin_y_;
    double tolerance_;
    bool last_was_line_ = false;
};

}  // namespace maker::text
