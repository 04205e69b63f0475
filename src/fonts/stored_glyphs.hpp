#pragma once
// A scalable face's glyphs as the font stores them, for a reader that walks the points by rules
// of its own instead of taking the font library's decomposition (which rounds implied midpoints
// to whole font units): each point in font units with its kind, and each contour's last index.
#include "fonts/result.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fonts {

struct StoredOutline {
    // On the curve, a quadratic control point or a cubic one.
    enum class Kind : std::uint8_t { on, quad, cubic };
    struct Point {
        float x = 0, y = 0;
        Kind kind = Kind::on;
    };
    std::vector<Point> points;
    std::vector<std::size_t> contour_ends;
};

class StoredGlyphs {
public:
    virtual ~StoredGlyphs() = default;
    virtual double units_per_em() const = 0;
    virtual std::uint32_t glyph_index(char32_t c) const = 0;
    // In font units; none when the font gives no advance for the glyph.
    virtual std::optional<double> advance(std::uint32_t glyph) const = 0;
    // None for a glyph without an outline, or one whose contours the font stores out of order.
    virtual std::optional<StoredOutline> stored_outline(std::uint32_t glyph) const = 0;
};

// The first face of a TrueType/OpenType file with scalable outlines and units per em; `font` must
// outlive the face.
Result<std::unique_ptr<StoredGlyphs>> open_stored_glyphs(std::span<const std::uint8_t> font);

}  // namespace fonts
