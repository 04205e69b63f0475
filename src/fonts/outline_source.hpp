#pragma once
// The small interface through which geometry code reads glyphs: a font face in its own units,
// walked contour by contour. The geometry cores depend on this, never on the font parser itself,
// so that the same code can be built where FreeType is not available.
#include "fonts/result.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace fonts {

struct Vec2 {
    double x = 0;
    double y = 0;
};

// Receives one glyph's outline. Every contour begins with move_to and ends with close; a closing
// straight edge back to the start is implied by close and not drawn.
class OutlineSink {
public:
    virtual ~OutlineSink() = default;
    virtual void move_to(Vec2 p) = 0;
    virtual void line_to(Vec2 p) = 0;
    virtual void quad_to(Vec2 control, Vec2 p) = 0;
    virtual void curve_to(Vec2 control1, Vec2 control2, Vec2 p) = 0;
    virtual void close() = 0;
    // A sink that will take no more points ends the walk early.
    virtual bool stopped() const { return false; }
};

class OutlineSource {
public:
    virtual ~OutlineSource() = default;
    virtual double units_per_em() const = 0;
    // sCapHeight of an OS/2 table of version 2 or later and at least 90 bytes; may be 0 or negative.
    virtual std::optional<double> os2_cap_height() const = 0;
    // 0 when the character map has no glyph for the character.
    virtual std::uint32_t glyph_index(char32_t c) const = 0;
    // Walks the glyph's outline in font units; false when the glyph has no outline.
    virtual bool outline(std::uint32_t glyph, OutlineSink& sink) const = 0;
};

// The first face of a TrueType/OpenType file, read with FreeType; `font` must outlive the source.
Result<std::unique_ptr<OutlineSource>> open_font(std::span<const std::uint8_t> font);

}  // namespace fonts
