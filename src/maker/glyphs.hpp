#pragma once
// How the Maker's text reads its font: a face that maps characters to glyphs, gives advances and
// draws a glyph's outline into a pen, in font units. The Maker core never names a font parser:
// the native build serves this with FreeType (glyphs_freetype.cpp), the WebAssembly build with
// its own implementation of `open`, and both must make the same pen calls for the same glyph.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace maker::glyphs {

// Receives one glyph in font units, y up, as 32-bit floats. Every contour is move_to, its
// segments in drawing order ending with the one back to the start point (a straight return is a
// line_to the start), then close.
class Pen {
public:
    virtual ~Pen() = default;
    virtual void move_to(float x, float y) = 0;
    virtual void line_to(float x, float y) = 0;
    virtual void quad_to(float x1, float y1, float x, float y) = 0;
    virtual void curve_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
    virtual void close() = 0;
};

class Face {
public:
    virtual ~Face() = default;
    virtual double units_per_em() const = 0;
    // 0 when the character map has no glyph for the character.
    virtual std::uint32_t glyph_index(char32_t c) const = 0;
    // In font units; none when the font gives no advance for the glyph.
    virtual std::optional<double> advance(std::uint32_t glyph) const = 0;
    // Draws nothing for a glyph without an outline.
    virtual void outline(std::uint32_t glyph, Pen& pen) const = 0;
};

// The first face of a TrueType/OpenType file with scalable outlines; none when it does not parse.
// `font` must outlive the face.
std::unique_ptr<Face> open(std::span<const std::uint8_t> font);

// A glyph as the font stores it: points with their kind, and the index of each contour's last
// point. TrueType outlines hold on-curve and quadratic control points; an on-curve point between
// two quadratic controls is implied at their midpoint. CFF outlines hold pairs of cubic controls.
enum class Kind : std::uint8_t { on, quad, cubic };
struct StoredPoint {
    float x = 0, y = 0;
    Kind kind = Kind::on;
};

// Draws stored contours into the pen by the rules above, implied midpoints computed in 32-bit
// floats. A contour that cannot be drawn (cubic controls not in pairs, a cubic contour with no
// on-curve point, mixed quadratic and cubic controls) is left out; contour ends out of order or
// past the points end the walk.
void walk(std::span<const StoredPoint> points, std::span<const std::size_t> contour_ends, Pen& pen);

}  // namespace maker::glyphs

namespace maker::glyphs {

// The same face read by the Maker's own reader of TrueType `glyf` outlines (the build without
// FreeType uses it as its `open`); none for fonts without a `glyf` table, CFF outlines among them.
std::unique_ptr<Face> open_sfnt(std::span<const std::uint8_t> font);

}  // namespace maker::glyphs
