/*
 * Refuses an input with the first fault found, or answers nothing when it passes. The settings are
 * judged first, then the glyphs in order: name, number of regions, and for each region its hole
 * count before its rings. The set of names and the running point total span the whole input, so a
 * repeated character or too many points can be refused at a late glyph that is fine on its own.
 */
#include "keycap/input.hpp"

#include <cmath>
#include <set>

namespace keycap {
namespace {

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Both ends are allowed; NaN and the infinities are refused.
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// The Unicode White_Space property.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The one scalar value a well-formed UTF-8 text of exactly one character holds.
std::optional<char32_t> single_scalar(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len;
    char32_t c, min;
    if (b0 < 0x80) len = 1, c = b0, min = 0;
    else if ((b0 & 0xE0) == 0xC0) len = 2, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) len = 3, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) len = 4, c = b0 & 0x07, min = 0x10000;
    else return std::nullopt;
    if (s.size() != len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // `min` refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9 and passes. Surrogates are no scalar values.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

bool settings_ok(const Input& input) {
    const Parameters& p = input.parameters;
    return (p.mode == "kham" || p.mode == "noi") && within(p.height, 0.2, 5) && within(p.bed, 80, 400) &&
           within(p.gap, 0, 20) && color(p.base_color) && color(p.text_color) && !input.glyphs.empty() &&
           input.glyphs.size() <= kMaxGlyphs;
}

// `points` is the caller's running total. It grows before the coordinates are read, so an
// oversized ring is refused without walking it.
bool ring_ok(const Ring& ring, std::size_t& points) {
    if (ring.size() < 3) return false;
    points += ring.size();
    if (points > kMaxPoints) return false;
    for (const Point& p : ring)
        if (!within(p.x, -kMaxCoordinate, kMaxCoordinate) || !within(p.y, -kMaxCoordinate, kMaxCoordinate)) return false;
    return true;
}

}  // namespace

bool color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i)
        if (!hex_digit(text[i])) return false;
    return true;
}

std::optional<std::string> validate(const Input& input) {
    if (!settings_ok(input)) return kBadSettings;
    std::set<std::string> names;
    std::size_t points = 0;
    for (const Glyph& glyph : input.glyphs) {
        const std::optional<char32_t> c = single_scalar(glyph.name);
        // insert answers false in `second` for a name already seen.
        if (!c || white_space(*c) || !names.insert(glyph.name).second) return kBadCharacters;
        if (glyph.regions.size() > kMaxRegions) return kBadCharacters;
        for (const Region& region : glyph.regions) {
            if (region.holes.size() > kMaxHoles) return kTooManyOutlines;
            if (!ring_ok(region.outer, points)) return kBadOutline;
            for (const Ring& hole : region.holes)
                if (!ring_ok(hole, points)) return kBadOutline;
        }
    }
    return std::nullopt;
}

}  // namespace keycap
