/*
 * Turns flat regions with holes into a solid between two heights, written as a plain list of
 * floats, nine per triangle. extrude checks the whole call first, then takes the regions one at a
 * time: the rings are cleaned and given a direction, joined into one ring, triangulated into caps,
 * and closed with walls. All triangles pass through face, which holds the size limit, and a
 * failure at any step drops what was built so far.
 */
#include "maker/mesh.hpp"

#include "maker/input.hpp"

#include <algorithm>
#include <cmath>

namespace maker::mesh {
namespace {

// The largest double that still rounds to a finite float: halfway between FLT_MAX and 2^128
// rounds to even, which is 2^128, an infinity.
constexpr double kFloatOverflow = 0x1.ffffffp+127;

bool finite_as_float(double v) { return std::isfinite(v) && std::abs(v) < kFloatOverflow; }

// Compares each axis on its own, so the points that count as equal form a square, not a disc.
bool same(Point a, Point b) { return std::abs(a.x - b.x) < kDuplicate && std::abs(a.y - b.y) < kDuplicate; }

bool ring_ok(const Ring& ring) {
    for (const Point& p : ring)
        if (!finite_as_float(p.x) || !finite_as_float(p.y)) return false;
    return true;
}

// Every limit of the call, before any geometry: a request over them costs only this scan.
std::optional<std::string> check_call(const std::vector<Region>& regions, double z0, double z1) {
    // Written as !(z0 < z1) so that equal heights are refused along with reversed ones.
    if (!finite_as_float(z0) || !finite_as_float(z1) || regions.size() > kMaxRegions || !(z0 < z1))
        return kInvalidExtrusion;
    std::size_t total = 0;
    for (const Region& region : regions) {
        total += region.outer.size();
        // The count is tested before the ring is scanned, so an oversized ring is refused without
        // reading its points.
        if (total > kMaxPoints || !ring_ok(region.outer)) return kInvalidContour;
        for (const Ring& hole : region.holes) {
            total += hole.size();
            if (total > kMaxPoints || !ring_ok(hole)) return kInvalidContour;
        }
    }
    return std::nullopt;
}

Result<Done> walls(std::vector<float>& out, const Ring& ring, double z0, double z1) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point r = ring[i], s = ring[(i + 1) % n];
        // The winding follows the ring. With y up and a counter-clockwise ring, the edge (0,0) to
        // (1,0) gives a normal towards -y, away from the interior; a hole running the other way
        // faces into its opening.
        if (auto f = face(out, {r.x, r.y, z0}, {s.x, s.y, z0}, {s.x, s.y, z1}); !f) return fail(f.error());
        if (auto f = face(out, {r.x, r.y, z0}, {s.x, s.y, z1}, {r.x, r.y, z1}); !f) return fail(f.error());
    }
    return Done{};
}

// Room for the region's caps and walls, growing geometrically so that many small regions do not
// each move the whole buffer; never beyond the limit, where face() refuses anyway.
void reserve(std::vector<float>& out, const std::vector<Ring>& holes, std::size_t outer, std::size_t triangles) {
    std::size_t walls = outer;
    for (const Ring& h : holes) walls += h.size();
    // A cap triangle is used twice, top and bottom, and a ring edge takes two wall triangles: 2
    // cap triangles and 4 edges need 9 * (4 + 8) = 108 floats.
    const std::size_t need = std::min(out.size() + 9 * (2 * triangles + 2 * walls), kMaxFloats);
    if (need > out.capacity()) out.reserve(std::min(std::max(need, 2 * out.capacity()), kMaxFloats));
}

}  // namespace

Ring clean(const Ring& ring) {
    Ring kept;
    kept.reserve(ring.size());
    for (const Point& p : ring)
        if (kept.empty() || !same(p, kept.back())) kept.push_back(p);
    while (kept.size() >= 3 && same(kept.back(), kept.front())) kept.pop_back();

    // Dropping one point can bring its neighbours into line, so passes repeat until one drops
    // nothing or the pass limit is reached.
    for (int pass = 0; pass < kCleanPasses && kept.size() > 3; ++pass) {
        const std::size_t n = kept.size();
        Ring next;
        next.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The previous point is the last one kept in this pass, so a run of nearly straight
            // points is measured from a survivor and cannot drift away step by step.
            const Point p = next.empty() ? kept[(i + n - 1) % n] : next.back();
            const Point c = kept[i], q = kept[(i + 1) % n];
            // The cross product is twice the area of triangle p, c, q: for (0,0), (1,1), (2,0) it
            // is 2 in size, for (0,0), (1,0), (2,0) it is 0.
            if (std::abs((q.y - p.y) * (c.x - p.x) - (q.x - p.x) * (c.y - p.y)) >= kCollinear) next.push_back(c);
        }
        // A pass that would leave no polygon is discarded and the ring stays as it was before it.
        if (next.size() < 3) break;
        const bool dropped = next.size() < n;
        kept = std::move(next);
        if (!dropped) break;
    }
    return kept;
}

Result<Done> face(std::vector<float>& buffer, Point3 a, Point3 b, Point3 c) {
    // Tested before the first push, so a refused triangle leaves no partial points in the buffer.
    if (buffer.size() >= kMaxFloats) return fail(kTooManyTriangles);
    for (const Point3& p : {a, b, c}) {
        buffer.push_back(static_cast<float>(p.x));
        buffer.push_back(static_cast<float>(p.y));
        buffer.push_back(static_cast<float>(p.z));
    }
    return Done{};
}

Result<std::vector<float>> extrude(const std::vector<Region>& regions, const common::CancelFlag& cancel, double z0,
                                   double z1) {
    if (auto stop = input::check(cancel)) return fail(*stop);
    if (auto refused = check_call(regions, z0, z1)) return fail(*refused);

    std::vector<float> out;
    for (const Region& region : regions) {
        if (auto stop = input::check(cancel)) return fail(*stop);
        Ring outer = clean(region.outer);
        // A collapsed outline is skipped together with its holes and is no failure, so the result
        // can be empty.
        if (outer.size() < 3) continue;
        // The outline must end with non-negative area and the holes with non-positive, because
        // walls takes its facing from the ring's direction.
        if (contours::area(outer) < 0) std::reverse(outer.begin(), outer.end());
        std::vector<Ring> holes;
        holes.reserve(region.holes.size());
        for (const Ring& h : region.holes) {
            Ring hole = clean(h);
            if (contours::area(hole) > 0) std::reverse(hole.begin(), hole.end());
            if (hole.size() >= 3) holes.push_back(std::move(hole));
        }

        Result<Ring> joined = bridge(outer, holes, cancel);
        if (!joined) return fail(joined.error());
        const Ring& p = *joined;
        Result<std::vector<std::uint32_t>> tris = triangulate(p, cancel);
        if (!tris) return fail(tris.error());

        const std::vector<std::uint32_t>& t = *tris;
        reserve(out, holes, outer.size(), t.size() / 3);
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const Point a = p[t[i]], b = p[t[i + 1]], c = p[t[i + 2]];
            if (auto f = face(out, {a.x, a.y, z1}, {b.x, b.y, z1}, {c.x, c.y, z1}); !f) return fail(f.error());
            // b and c are swapped so that the bottom cap faces the opposite way to the top one.
            if (auto f = face(out, {a.x, a.y, z0}, {c.x, c.y, z0}, {b.x, b.y, z0}); !f) return fail(f.error());
        }
        // Walls follow the separate rings, not the joined one, whose connecting edges lie inside
        // the solid.
        if (auto w = walls(out, outer, z0, z1); !w) return fail(w.error());
        for (const Ring& hole : holes)
            if (auto w = walls(out, hole, z0, z1); !w) return fail(w.error());
    }
    return out;
}

}  // namespace maker::mesh
