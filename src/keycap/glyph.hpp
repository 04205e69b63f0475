#pragma once
// The outline of one character as the keycap and charm builders read it: regions in millimetres,
// y upwards, each glyph centred on its own bounding box. Rings list each corner once (closed
// implicitly); outer rings run counter-clockwise, holes clockwise.
#include "common/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace keycap {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

using Ring = std::vector<Point>;

struct Region {
    Ring outer;
    std::vector<Ring> holes;
    friend bool operator==(const Region&, const Region&) = default;
};

struct Glyph {
    std::string name;  // the character itself, one scalar value in UTF-8
    std::vector<Region> regions;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// JSON form: a glyph {"name", "regions"}, a region {"outer", "holes"}, a point [x, y].
common::Json to_json(const Glyph& glyph);
common::Json to_json(const std::vector<Glyph>& glyphs);
// Exactly those keys, each required, no others; points are two finite numbers. None on any breach.
std::optional<Glyph> glyph_from_json(const common::Json& value);
std::optional<std::vector<Glyph>> glyphs_from_json(const common::Json& value);

}  // namespace keycap
