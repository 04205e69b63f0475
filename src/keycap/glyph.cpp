/*
 * Converts glyphs to JSON and back, with the nesting glyph, region, ring, point in both
 * directions. Reading is all or nothing: a breach at a deep level returns nullopt through each
 * caller, and the partly filled glyph is dropped.
 */
#include "keycap/glyph.hpp"

#include <cmath>

namespace keycap {
namespace {

// Points are written as they stand; no closing point is added.
common::Json ring_json(const Ring& ring) {
    common::Json out = common::Json::array();
    for (const Point& p : ring) out.push_back(common::Json::array({p.x, p.y}));
    return out;
}

// Two keys in total with both names present rules out a third. It also guards the lookups that
// follow it in the callers, so it has to be tested first.
bool has_exactly(const common::Json& v, const char* a, const char* b) {
    return v.is_object() && v.size() == 2 && v.contains(a) && v.contains(b);
}

// Checks form only: an empty ring is accepted, and neither winding nor coordinate range is looked
// at. Integers pass as numbers, so [1, 2.5] is a point.
std::optional<Ring> ring_from_json(const common::Json& v) {
    if (!v.is_array()) return std::nullopt;
    Ring ring;
    ring.reserve(v.size());
    for (const common::Json& p : v) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return std::nullopt;
        double x = p[0].get<double>(), y = p[1].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        ring.push_back({x, y});
    }
    return ring;
}

}  // namespace

common::Json to_json(const Glyph& glyph) {
    common::Json regions = common::Json::array();
    for (const Region& r : glyph.regions) {
        common::Json holes = common::Json::array();
        for (const Ring& h : r.holes) holes.push_back(ring_json(h));
        regions.push_back(common::Json{{"outer", ring_json(r.outer)}, {"holes", std::move(holes)}});
    }
    return common::Json{{"name", glyph.name}, {"regions", std::move(regions)}};
}

common::Json to_json(const std::vector<Glyph>& glyphs) {
    common::Json out = common::Json::array();
    for (const Glyph& g : glyphs) out.push_back(to_json(g));
    return out;
}

// An empty regions array is valid and gives a glyph without outlines, as for {"name": "A",
// "regions": []}.
std::optional<Glyph> glyph_from_json(const common::Json& value) {
    if (!has_exactly(value, "name", "regions") || !value["name"].is_string() || !value["regions"].is_array())
        return std::nullopt;
    Glyph glyph{value["name"].get<std::string>(), {}};
    for (const common::Json& r : value["regions"]) {
        if (!has_exactly(r, "outer", "holes") || !r["holes"].is_array()) return std::nullopt;
        auto outer = ring_from_json(r["outer"]);
        if (!outer) return std::nullopt;
        Region region{std::move(*outer), {}};
        for (const common::Json& h : r["holes"]) {
            auto hole = ring_from_json(h);
            if (!hole) return std::nullopt;
            region.holes.push_back(std::move(*hole));
        }
        glyph.regions.push_back(std::move(region));
    }
    return glyph;
}

// One bad glyph refuses the whole list, while an empty array gives an empty list, not nullopt.
std::optional<std::vector<Glyph>> glyphs_from_json(const common::Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<Glyph> out;
    for (const common::Json& g : value) {
        auto glyph = glyph_from_json(g);
        if (!glyph) return std::nullopt;
        out.push_back(std::move(*glyph));
    }
    return out;
}

}  // namespace keycap
