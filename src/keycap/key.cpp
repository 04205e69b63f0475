/*
 * Closes a keycap's shell with its top face and adds the character, either raised above the top or
 * sunk into pockets that a second coloured part fills. The regions are first turned to a known
 * winding, which the facing of the walls depends on. Inlaid ones must then fit the top outline and
 * are matched to the holes that hold them, so that top, islands and pocket floors are capped
 * separately. Coordinates stay doubles until the finished parts are narrowed to floats.
 */
#include "keycap/body.hpp"
#include "keycap/build.hpp"
#include "keycap/face.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace keycap {
namespace {

// Shoelace sum: positive for a counter-clockwise ring, negative for a clockwise one, 0 for an
// empty one. The square (0,0), (1,0), (1,1), (0,1) gives the terms 0, 1, 1, 0 and so an area of 1.
double signed_area(const Ring& r) {
    double sum = 0;
    for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        const Point &a = r[i], &b = r[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

Ring reversed(const Ring& r) { return Ring(r.rbegin(), r.rend()); }

// Outer rings counter-clockwise, holes clockwise.
std::vector<Region> oriented(const std::vector<Region>& regions) {
    std::vector<Region> out = regions;
    for (Region& region : out) {
        const double a = signed_area(region.outer);
        if (!(a > 0) && region.outer.size() >= 2) std::reverse(region.outer.begin(), region.outer.end());
        // Holes run against their outer ring so that one Facing value serves both in band: inward
        // on a clockwise hole points away from its middle, which is again into the character's
        // stroke.
        for (Ring& hole : region.holes)
            if (signed_area(hole) > 0 && hole.size() >= 2) std::reverse(hole.begin(), hole.end());
    }
    return out;
}

// Even-odd crossing test; a ring without points contains nothing.
bool inside(const Ring& ring, Point p) {
    bool in = false;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point &a = ring[i], &b = ring[i == 0 ? n - 1 : i - 1];
        // The division is reached only when a.y and b.y lie on different sides of p.y, so b.y -
        // a.y is never 0 there.
        if ((p.y < a.y) != (p.y < b.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

struct HoleRef {
    std::size_t region;
    std::size_t hole;
    friend bool operator==(const HoleRef&, const HoleRef&) = default;
};

// The hole that directly holds each region: of the holes of other regions around its first outer
// point, the smallest. Taking every hole around it instead would cut a dot inside a ring inside a
// ring out of both rings' island faces, and the two holes of the outer island would overlap.
std::vector<std::optional<HoleRef>> holders(const std::vector<Region>& regions) {
    std::vector<std::optional<HoleRef>> out(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
        // A region without points stays unheld and so counts as lying on the main top face.
        if (regions[r].outer.empty()) continue;
        const Point first = regions[r].outer.front();
        double smallest = 0;
        for (std::size_t j = 0; j < regions.size(); ++j) {
            if (j == r) continue;
            for (std::size_t k = 0; k < regions[j].holes.size(); ++k) {
                const Ring& hole = regions[j].holes[k];
                if (!inside(hole, first)) continue;
                const double area = std::fabs(signed_area(hole));
                // With holes of area 100 and 9 around the point, the region goes to the one of 9;
                // of equal areas the first found stays.
                if (!out[r] || area < smallest) out[r] = HoleRef{j, k}, smallest = area;
            }
        }
    }
    return out;
}

// Strictly inside a convex counter-clockwise ring: left of every edge.
bool strictly_inside(const Ring& convex, Point p) {
    for (std::size_t i = 0, n = convex.size(); i < n; ++i) {
        const Point &a = convex[i], &b = convex[(i + 1) % n];
        // A point on an edge gives 0 and is refused; the negated form refuses a NaN as well.
        if (!((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0)) return false;
    }
    return true;
}

bool fits(const std::vector<Region>& regions, const Ring& top) {
    for (const Region& region : regions) {
        for (const Point& p : region.outer)
            if (!strictly_inside(top, p)) return false;
        for (const Ring& hole : region.holes)
            for (const Point& p : hole)
                if (!strictly_inside(top, p)) return false;
    }
    return true;
}

std::vector<float> narrow(const Triangles& t) {
    std::vector<float> out(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) out[i] = static_cast<float>(t[i]);
    return out;
}

using Failure = std::optional<std::string>;

// The top face with pockets in the shape of the character, the island faces inside the
// character's holes, and the pocket walls and floors.
Failure inlaid_top(Triangles& out, const std::vector<Region>& regions, const Ring& top, double depth,
                   const std::atomic<bool>* stop) {
    const auto holder = holders(regions);
    auto outers_in = [&](const std::optional<HoleRef>& where) {
        std::vector<Ring> rings;
        for (std::size_t r = 0; r < regions.size(); ++r)
            if (holder[r] == where) rings.push_back(regions[r].outer);
        return rings;
    };
    // Only regions that no hole holds are cut out here; the others are cut out of the island face
    // they stand in.
    if (Failure e = cap(out, top, outers_in(std::nullopt), kTopZ, true, stop)) return e;
    // Each hole leaves an island of the top face standing. Holes run clockwise, so they are
    // reversed to serve as an outline.
    for (std::size_t r = 0; r < regions.size(); ++r)
        for (std::size_t k = 0; k < regions[r].holes.size(); ++k)
            if (Failure e = cap(out, reversed(regions[r].holes[k]), outers_in(HoleRef{r, k}), kTopZ, true, stop))
                return e;
    const double floor = kTopZ - depth;
    for (const Region& region : regions) {
        band(out, ring_z(region.outer, floor), ring_z(region.outer, kTopZ), Facing::inward);
        for (const Ring& hole : region.holes) band(out, ring_z(hole, floor), ring_z(hole, kTopZ), Facing::inward);
        if (Failure e = cap(out, region.outer, region.holes, floor, true, stop)) return e;
    }
    return std::nullopt;
}

// The legend: every region as a prism from `bottom` to `top`.
Failure legend(Triangles& out, const std::vector<Region>& regions, double bottom, double top,
               const std::atomic<bool>* stop) {
    for (const Region& region : regions) {
        band(out, ring_z(region.outer, bottom), ring_z(region.outer, top), Facing::outward);
        for (const Ring& hole : region.holes) band(out, ring_z(hole, bottom), ring_z(hole, top), Facing::outward);
        if (Failure e = cap(out, region.outer, region.holes, top, true, stop)) return e;
        if (Failure e = cap(out, region.outer, region.holes, bottom, false, stop)) return e;
    }
    return std::nullopt;
}

}  // namespace

fonts::Result<std::vector<Part>> key(const Glyph& glyph, const Parameters& parameters, const Triangles& shell,
                                     const Ring& top, const common::CancelFlag& cancel) {
    const std::atomic<bool>* stop = cancel.get();
    const std::vector<Region> regions = oriented(glyph.regions);
    // A glyph without regions takes the plain branch even in this mode, so its body still gets an
    // unbroken top.
    const bool inlaid = parameters.mode == "kham" && !regions.empty();
    const double raise = std::max(parameters.height, 0.2);
    // The limit is applied last: a height of 0.1 is first lifted to 0.2, and whatever exceeds
    // kMaxPocketDepth is cut to it.
    const double depth = std::min(kMaxPocketDepth, std::max(0.2, parameters.height));
    if (inlaid && !fits(regions, top)) return fonts::fail(kInlayTooWide + glyph.name);

    Triangles body = shell;
    if (inlaid) {
        if (Failure e = inlaid_top(body, regions, top, depth, stop)) return fonts::fail(*e);
    } else if (Failure e = cap(body, top, {}, kTopZ, true, stop)) {
        return fonts::fail(*e);
    }
    Triangles letter;
    if (!regions.empty()) {
        // Inlaid, the legend spans exactly the pocket, from its floor to the top face; raised, it
        // starts on the top face, and a height of 1 ends it at kTopZ + 1.
        const double bottom = inlaid ? kTopZ - depth : kTopZ, upper = inlaid ? kTopZ : kTopZ + raise;
        if (Failure e = legend(letter, regions, bottom, upper, stop)) return fonts::fail(*e);
    }
    std::vector<Part> parts;
    parts.push_back({"Thân " + glyph.name, parameters.base_color, narrow(body)});
    if (!letter.empty()) parts.push_back({"Chữ " + glyph.name, parameters.text_color, narrow(letter)});
    return parts;
}

}  // namespace keycap
