/*
 * Draws the sample line of a font as one SVG string. An identifier is turned into font bytes, the
 * bytes into an opened face, and the face is asked for each character's outline. A fresh
 * PathBuilder takes each outline as path text and keeps its box, while a pen position moves right
 * by the advances. The boxes, shifted by the pen, grow the extents from which the view box is
 * computed at the end, so every glyph must be placed before the header can be written.
 */
#include "installed_fonts/sample_svg.hpp"

#include "common/text.hpp"
#include "installed_fonts/installed_fonts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace installed_fonts {
namespace sample_svg {

std::string number(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "0.00";  // only for values far outside any font's units
    return std::string(buffer, end);
}

// Control points widen the box as well as end points, so it can be larger than the curve itself.
// The first point sets all four limits, because starting from zero would stretch the box to the
// origin.
void PathBuilder::command(char letter, std::initializer_list<fonts::Vec2> points) {
    if (failed_) return;
    std::string text(1, letter);
    for (const fonts::Vec2& p : points) {
        auto x = static_cast<float>(p.x), y = static_cast<float>(p.y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            failed_ = true;
            return;
        }
        text += number(x) + ' ' + number(y) + ' ';
        if (!any_point_) {
            x_min_ = x_max_ = x;
            y_min_ = y_max_ = y;
            any_point_ = true;
        } else {
            x_min_ = std::min(x_min_, x);
            x_max_ = std::max(x_max_, x);
            y_min_ = std::min(y_min_, y);
            y_max_ = std::max(y_max_, y);
        }
    }
    // Appended only after all points passed the finite check, so a bad coordinate never leaves
    // half a command in the data.
    data_ += text;
    if (data_.size() > kMaxGlyphPathBytes) failed_ = true;
}

void PathBuilder::move_to(fonts::Vec2 p) { command('M', {p}); }
void PathBuilder::line_to(fonts::Vec2 p) { command('L', {p}); }
void PathBuilder::quad_to(fonts::Vec2 c, fonts::Vec2 p) { command('Q', {c, p}); }
void PathBuilder::curve_to(fonts::Vec2 c1, fonts::Vec2 c2, fonts::Vec2 p) { command('C', {c1, c2, p}); }
void PathBuilder::close() { command('Z', {}); }

}  // namespace sample_svg

fonts::Result<std::string> sample_document(const fonts::FontFace& face) {
    using sample_svg::number;
    // Box and pen in 32-bit floats, as the numbers are written.
    float left = 0, right = 0;
    auto top = static_cast<float>(face.ascender());
    auto bottom = static_cast<float>(face.descender());
    float pen = 0;
    auto units = static_cast<std::uint32_t>(face.units_per_em());
    std::string elements;

    // Decoded once, on the first call. The dereference needs kSampleText to be valid UTF-8.
    static const std::vector<char32_t> sample = *common::text::decode(kSampleText);
    for (char32_t c : sample) {
        std::uint32_t glyph = face.glyph_index(c);  // 0, the missing-glyph shape, when the font lacks it
        sample_svg::PathBuilder path;
        if (face.outline(glyph, path)) {
            if (path.failed()) return fonts::fail(kSampleTooLarge);
            elements += "<path transform=\"translate(" + number(pen) + " 0)\" d=\"" + path.data() + "\"/>";
            right = std::max(right, pen + path.x_max());
            left = std::min(left, pen + path.x_min());
            if (elements.size() >= kMaxSampleElementBytes) return fonts::fail(kSampleTooLarge);
            top = std::max(top, path.y_max());
            bottom = std::min(bottom, path.y_min());
        }
        // The pen moves even when no outline was drawn, which keeps the gap of a space. Without an
        // advance it moves half an em, 500 for 1000 units.
        std::optional<double> advance = face.advance(glyph);
        pen += advance ? static_cast<float>(*advance) : static_cast<float>(units / 2);
    }
    if (elements.empty()) return fonts::fail(kSampleNoOutlines);

    // The last advance can reach past the last outline, so the pen also counts towards the width.
    right = std::max(right, pen);
    float pad = static_cast<float>(units) * 0.025f;
    // SVG's y axis points down, so the upper edge is the negated top. With 1000 units, extents 0
    // to 5000 and heights -200 to 800, the pad is 25 and the box is "-25.00 -825.00 5050.00
    // 1050.00".
    std::string view_box = number(left - pad) + ' ' + number(-top - pad) + ' ' + number(right - left + 2.0f * pad) +
                           ' ' + number(top - bottom + 2.0f * pad);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + view_box + "\" role=\"img\" aria-label=\"" +
           std::string(kSampleText) + "\"><g fill=\"#141b28\" transform=\"scale(1 -1)\">" + elements + "</g></svg>";
}

// Whatever the reason a face fails to open, the caller gets the text of unavailable().
fonts::Result<std::string> sample_document(std::string_view font_bytes) {
    auto face = fonts::open_face(std::span(reinterpret_cast<const std::uint8_t*>(font_bytes.data()), font_bytes.size()));
    if (!face) return fonts::fail(unavailable());
    return sample_document(**face);
}

fonts::Result<std::string> font_sample_svg(Registry& registry, std::string_view id) {
    fonts::Result<std::string> bytes = font_bytes(registry, id);
    if (!bytes) return bytes;
    return sample_document(*bytes);
}

fonts::Result<std::string> font_sample_svg(std::string_view id) { return font_sample_svg(registry(), id); }

}  // namespace installed_fonts
