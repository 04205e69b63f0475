#pragma once
// The picture of an installed font in its own letters: one fixed Vietnamese line drawn as a small
// self-contained SVG document in font units (y up inside, turned right side up by the group).
// The page cannot read the user's font files, so it shows this instead.
#include "fonts/face.hpp"
#include "fonts/outline_source.hpp"
#include "fonts/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace installed_fonts {

// "Aa Bb · Tiếng Việt 123": U+00B7 and the precomposed U+1EBF and U+1EC7.
inline constexpr std::string_view kSampleText = "Aa Bb \xC2\xB7 Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t 123";
inline constexpr std::size_t kMaxGlyphPathBytes = 262'144;
inline constexpr std::size_t kMaxSampleElementBytes = 261'121;

inline constexpr const char* kSampleTooLarge = "Mẫu font vượt giới hạn.";
inline constexpr const char* kSampleNoOutlines = "Font không có đường bao để xem trước.";

namespace sample_svg {

// A number with exactly two decimals, from its 32-bit float value.
std::string number(float value);

// Writes one glyph's outline as SVG path data, coordinates unchanged, and keeps its control box.
// Fails, and then ignores everything, on a coordinate that is not finite or once the data grows
// past 262,144 bytes.
class PathBuilder final : public fonts::OutlineSink {
public:
    void move_to(fonts::Vec2 p) override;
    void line_to(fonts::Vec2 p) override;
    void quad_to(fonts::Vec2 control, fonts::Vec2 p) override;
    void curve_to(fonts::Vec2 control1, fonts::Vec2 control2, fonts::Vec2 p) override;
    void close() override;
    bool stopped() const override { return failed_; }

    bool failed() const { return failed_; }
    const std::string& data() const { return data_; }
    float x_min() const { return x_min_; }
    float y_min() const { return y_min_; }
    float x_max() const { return x_max_; }
    float y_max() const { return y_max_; }

private:
    void command(char letter, std::initializer_list<fonts::Vec2> points);

    std::string data_;
    bool failed_ = false;
    bool any_point_ = false;
    float x_min_ = 0, y_min_ = 0, x_max_ = 0, y_max_ = 0;
};

}  // namespace sample_svg

// The sample of a face the caller has opened.
fonts::Result<std::string> sample_document(const fonts::FontFace& face);
// The sample of font file bytes (the page's built-in previews are made this way).
fonts::Result<std::string> sample_document(std::string_view font_bytes);
class Registry;

// The sample of a listed installed font, by its identifier.
fonts::Result<std::string> font_sample_svg(Registry& registry, std::string_view id);
fonts::Result<std::string> font_sample_svg(std::string_view id);

}  // namespace installed_fonts
