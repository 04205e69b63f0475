// Extrusion of regions into closed prisms: ring cleaning, the limits and their messages, the
// bridges, ear clipping against a plain rule-by-rule clipper, and closed meshes checked by admesh
// and the slicer against shapely's areas.
#include "maker/mesh.hpp"

#include "common/json.hpp"
#include "common/trig.hpp"
#include "support/mesh_check.hpp"
#include "support/process.hpp"
#include "support/stl_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace mesh = maker::mesh;
using maker::contours::Point;
using maker::contours::Region;
using maker::contours::Ring;

constexpr double kPi = 3.14159265358979323846;

// Counter-clockwise when x0 < x1 and y0 < y1, so callers that need a clockwise hole wrap it in
// reversed().
Ring rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Ring reversed(Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
}

// The n points run counter-clockwise from (cx + radius, cy), and the first point is not repeated
// at the end.
Ring circle(std::size_t n, double radius, double cx = 0, double cy = 0) {
    Ring r;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = 2 * kPi * static_cast<double>(k) / static_cast<double>(n);
        r.push_back({cx + radius * common::cos(a), cy + radius * common::sin(a)});
    }
    return r;
}

// The flag is set before the call under test starts, so a stage has to notice it at its own first
// look rather than midway.
common::CancelFlag raised() { return std::make_shared<std::atomic<bool>>(true); }

// The plain reading of the rules, one full scan per choice, for comparison with the indexed one.
namespace plain {

// Shoelace sum: positive for a counter-clockwise ring, negative for a clockwise one. rect(0, 0,
// 10, 10) gives 100 and its reverse -100. An empty ring gives 0, since the loop with its modulo is
// never entered.
double area(const Ring& r) {
    double s = 0;
    for (std::size_t i = 0; i < r.size(); ++i) s += r[i].x * r[(i + 1) % r.size()].y - r[(i + 1) % r.size()].x * r[i].y;
    return s / 2;
}

// Points on an edge or corner count as inside, and the triangle may run either way round. The box
// test matters when a, b and c lie on one line: all three cross products are then zero for any
// point of that line, so with (0, 0), (1, 0), (2, 0) the far point (5, 0) would pass without it.
bool on_or_in(Point p, Point a, Point b, Point c) {
    if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x}) || p.y < std::min({a.y, b.y, c.y}) ||
        p.y > std::max({a.y, b.y, c.y}))
        return false;
    const double c1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const double c2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    const double c3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    return (c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0);
}

// Joins the holes to the outer ring one at a time, each through a doubled edge, so that one ring
// covers the region. Later holes see the edges and bridges of those already joined. The outer ring
// is expected counter-clockwise and the holes clockwise, and no hole may be empty because its
// point 0 is read.
Ring bridge(const Ring& outer, std::vector<Ring> holes) {
    Ring merged = outer;
    // The strict comparison keeps the first of several points that share the greatest x, which
    // fixes where a hole is opened.
    auto greatest = [](const Ring& h) {
        std::size_t l = 0;
        for (std::size_t i = 1; i < h.size(); ++i)
            if (h[i].x > h[l].x) l = i;
        return l;
    };
    // Rightmost hole first, so a hole further left can bridge onto it. The sort has to be stable:
    // holes with equal greatest x keep their input order, and that order changes the joined ring.
    std::stable_sort(holes.begin(), holes.end(),
                     [&](const Ring& a, const Ring& b) { return a[greatest(a)].x > b[greatest(b)].x; });
    for (const Ring& hole : holes) {
        const std::size_t l = greatest(hole), n = merged.size();
        const Point m = hole[l];
        std::size_t hit = n, partner = 0;
        double w = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = merged[i], b = merged[(i + 1) % n];
            // An edge counts only if exactly one end lies strictly above the ray, so an end at the
            // ray's own height counts as below and a corner shared by two edges is not treated
            // differently by each. Horizontal edges drop out here, which also keeps the division
            // below from being by zero.
            if ((m.y < a.y) == (m.y < b.y)) continue;
            const double x = a.x + (b.x - a.x) * ((m.y - a.y) / (b.y - a.y));
            // The nearest crossing to the right wins. On equal x the earlier edge stays, which
            // matters because both sides of a bridge lie on the same line.
            if (x >= m.x && (hit == n || x < w)) hit = i, w = x;
        }
        if (hit < n) {
            const Point a = merged[hit], b = merged[(hit + 1) % n];
            // The end of the crossed edge with the greater x, or its second end when both are
            // equal. For m = (7, 7) and the edge (10, 0) to (10, 10), the crossing is at w = 10
            // and r is the index of (10, 10).
            const std::size_t r = a.x > b.x ? hit : (hit + 1) % n;
            partner = r;
            double best = -1;
            for (std::size_t j = 0; j < n; ++j) {
                const Point p = merged[j];
                // Only points in the triangle between m, the crossing and r can stand in the way
                // of a bridge from m to r. r is itself a corner of that triangle and so competes
                // with them.
                if (p.x < m.x || !on_or_in(p, m, {w, m.y}, merged[r])) continue;
                // The slope away from the ray: the point seen at the flattest angle becomes the
                // partner. The small addend keeps the division defined when p lies straight above
                // or below m. Of equal slopes the first in ring order wins, which settles the
                // choice between the two copies of a bridge end.
                const double ratio = std::abs(p.y - m.y) / (p.x - m.x + 1e-9);
                if (best < 0 || ratio < best) best = ratio, partner = j;
            }
        } else {
            // The ray met no edge, as for a hole to the right of the ring: the nearest point is
            // taken by squared distance. A hole whose rightmost point is (42, 4) beside a 30 by 10
            // ring has 160 to (30, 0) and 180 to (30, 10), so it joins at (30, 0).
            double best = -1;
            for (std::size_t j = 0; j < n; ++j) {
                const double dx = merged[j].x - m.x, dy = merged[j].y - m.y;
                if (best < 0 || dx * dx + dy * dy < best) best = dx * dx + dy * dy, partner = j;
            }
        }
        // The partner is copied here and again with the tail, which gives the bridge its way in
        // and its way back.
        Ring next(merged.begin(), merged.begin() + static_cast<long>(partner) + 1);
        // The bound is inclusive so that the hole's opening point is written a second time after
        // the full turn. With the doubled partner, a hole of 4 points adds 6 to the ring.
        for (std::size_t j = 0; j <= hole.size(); ++j) next.push_back(hole[(l + j) % hole.size()]);
        next.insert(next.end(), merged.begin() + static_cast<long>(partner), merged.end());
        merged = std::move(next);
    }
    return merged;
}

// Clips one corner per step and returns indices into the given ring, three to a triangle, so n
// points give n - 2 triangles. The result is compared index by index, so the order of the
// triangles and of the corners in each is part of what is checked.
std::vector<std::uint32_t> triangulate(const Ring& ring) {
    std::vector<std::uint32_t> list(ring.size()), out;
    for (std::size_t i = 0; i < ring.size(); ++i) list[i] = static_cast<std::uint32_t>(i);
    if (ring.size() < 3) return out;
    // The index list is turned, not the ring, so the output still refers to the caller's points.
    // After this a positive cross product means a convex corner.
    if (plain::area(ring) < 0) std::reverse(list.begin(), list.end());
    // Relies on the size check above: with two points the unsigned subtraction would wrap to a
    // huge count. Three points give no steps, and the closing insert supplies the single triangle.
    const std::size_t steps = ring.size() - 3;
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t m = list.size();
        auto cross = [&](std::size_t e) {
            const Point p = ring[list[(e + m - 1) % m]], c = ring[list[e]], q = ring[list[(e + 1) % m]];
            return (c.x - p.x) * (q.y - c.y) - (c.y - p.y) * (q.x - c.x);
        };
        // The value m stands for "none found", as valid positions run from 0 to m - 1.
        std::size_t chosen = m, convex = m, flattest = 0;
        for (std::size_t e = 0; e < m && chosen == m; ++e) {
            if (std::abs(cross(e)) < std::abs(cross(flattest))) flattest = e;
            // Flat corners are passed over along with reflex ones, and the negated form also turns
            // away a result that is not a number.
            if (!(cross(e) > 1e-12)) continue;
            if (convex == m) convex = e;
            const std::size_t ip = (e + m - 1) % m, in = (e + 1) % m;
            const Point a = ring[list[ip]], b = ring[list[e]], c = ring[list[in]];
            bool ear = true;
            for (std::size_t k = 0; k < m && ear; ++k) {
                if (k == ip || k == e || k == in) continue;
                const Point p = ring[list[k]];
                const double c1 = (p.x - a.x) * (c.y - a.y) - (p.y - a.y) * (c.x - a.x);
                const double c2 = (p.x - b.x) * (a.y - b.y) - (p.y - b.y) * (a.x - b.x);
                const double c3 = (p.x - c.x) * (b.y - c.y) - (p.y - c.y) * (b.x - c.x);
                // Strict signs, unlike on_or_in: a point on the edge or on a corner does not block
                // the ear. A bridged ring needs this, since it holds its bridge ends twice, and
                // the second copy would otherwise veto ears at the first.
                if ((c1 > 0 && c2 > 0 && c3 > 0) || (c1 < 0 && c2 < 0 && c3 < 0)) ear = false;
            }
            if (ear) chosen = e;
        }
        if (chosen == m) {
            if (convex == m)
                for (std::size_t e = 0; e < m; ++e)
                    if (std::abs(cross(e)) < std::abs(cross(flattest))) flattest = e;
            // With no ear left, the first convex corner is clipped, and failing that the one with
            // the smallest cross product. Each step thus removes exactly one point even from a
            // tangled ring, and the triangle count stays n - 2.
            chosen = convex < m ? convex : flattest;
        }
        out.push_back(list[(chosen + m - 1) % m]);
        out.push_back(list[chosen]);
        out.push_back(list[(chosen + 1) % m]);
        list.erase(list.begin() + static_cast<long>(chosen));
    }
    // The three indices left over form the last triangle.
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

}  // namespace plain

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one. The message is only evaluated when the check fails, so error() is read only then.
// After a failure the caller goes on with an empty mesh.
std::vector<float> extruded(const std::vector<Region>& regions, double z0, double z1) {
    auto r = mesh::extrude(regions, nullptr, z0, z1);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : std::vector<float>{};
}

// The enclosed volume by the divergence theorem, in 64-bit arithmetic over the stored floats.
double volume(const std::vector<float>& t) {
    // Each triangle adds six times the signed volume of the tetrahedron it forms with the origin.
    // What lies outside the solid cancels, so the origin may be anywhere. Outward triangles give a
    // positive total, inward ones a negative one.
    double v = 0;
    for (std::size_t i = 0; i + 8 < t.size(); i += 9) {
        const double ax = t[i], ay = t[i + 1], az = t[i + 2], bx = t[i + 3], by = t[i + 4], bz = t[i + 5];
        const double cx = t[i + 6], cy = t[i + 7], cz = t[i + 8];
        v += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    }
    return v / 6;
}

TEST(MakerMeshClean, DropsDuplicatesAndCollinearPoints) {
    const Ring corners = rect(0, 0, 10, 10);
    struct Case {
        const char* name;
        Ring ring;
        Ring want;
    };
    // The near pairs bracket the tolerance: 0.001 on both axes merges, 0.0025 on one axis does
    // not. The result may have fewer than three points, so callers must check the size before they
    // use it as a polygon.
    const std::vector<Case> cases = {
        {"repeated first point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, corners},
        {"a point 0.001 mm from its neighbour", {{0, 0}, {10, 0}, {10.001, 0.001}, {10, 10}, {0, 10}}, corners},
        {"a point in the middle of an edge", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, corners},
        {"runs of collinear points need several passes",
         {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}},
         corners},
        {"0.0025 mm apart on one axis is two points",
         {{0, 0}, {10, 0}, {10.0025, 0.001}, {10, 10}},
         {{0, 0}, {10, 0}, {10.0025, 0.001}, {10, 10}}},
        {"a closing duplicate chain leaves two points", {{0, 0}, {1, 1}, {0.001, 0}, {0, 0.001}}, {{0, 0}, {1, 1}}},
        // Every pass would leave a line: the ring stays as it was before the pass.
        {"a flat ring is kept whole", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"a triangle is never thinned", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
    };
    // Rings are compared position by position, so cleaning also has to keep the starting point and
    // the direction.
    for (const Case& c : cases) EXPECT_EQ(mesh::clean(c.ring), c.want) << c.name;
}

TEST(MakerMeshExtrude, RefusesCallsOverTheLimitsBeforeBuildingAnything) {
    const Region square{rect(0, 0, 10, 10), {}};
    // 200,000 points that cleaning would reduce to four still count in full.
    Ring dense;
    for (int i = 0; i < 200'000; ++i) dense.push_back({0.0001 * (i % 4), 0});
    Ring dense_plus_one = dense;
    dense_plus_one.push_back({0, 0});
    struct Case {
        const char* name;
        std::vector<Region> regions;
        double z0, z1;
        const char* want;  // nullptr: accepted
    };
    // The limits are tried from both sides. The 80,001 regions hold only 160,002 points, so the
    // region count alone refuses them. The two-region case is 4 + 199,997 = 200,001 points, which
    // shows that points are counted over the whole call. 1e39 fits a double but exceeds the
    // largest float, about 3.4e38. The case with both a bad height and an infinite coordinate
    // fixes the order of the checks.
    const std::vector<Case> cases = {
        {"z0 equal to z1", {square}, 2, 2, mesh::kInvalidExtrusion},
        {"z0 above z1", {square}, 3, 2, mesh::kInvalidExtrusion},
        {"z0 finite only as a double", {square}, -1e39, 2, mesh::kInvalidExtrusion},
        {"z1 not a number", {square}, 0, std::nan(""), mesh::kInvalidExtrusion},
        {"z1 infinite", {square}, 0, INFINITY, mesh::kInvalidExtrusion},
        {"80,000 regions", std::vector<Region>(80'000, Region{{{0, 0}, {1, 0}}, {}}), 0, 1, nullptr},
        {"80,001 regions", std::vector<Region>(80'001, Region{{{0, 0}, {1, 0}}, {}}), 0, 1, mesh::kInvalidExtrusion},
        {"200,000 points", {Region{dense, {}}}, 0, 1, nullptr},
        {"200,001 points over outer and hole", {Region{dense, {rect(1, 1, 2, 2)}}}, 0, 1, mesh::kInvalidContour},
        {"200,001 points over two regions", {square, Region{Ring(dense.begin(), dense.end() - 3), {}}}, 0, 1,
         mesh::kInvalidContour},
        {"a coordinate finite only as a double", {square, Region{rect(0, 0, 1e39, 1), {}}}, 0, 1,
         mesh::kInvalidContour},
        {"a coordinate not a number in a hole", {Region{rect(0, 0, 9, 9), {{{1, 1}, {2, std::nan("")}, {1, 2}}}}}, 0,
         1, mesh::kInvalidContour},
        {"the extrusion check comes first", {Region{{{INFINITY, 0}}, {}}}, 1, 0, mesh::kInvalidExtrusion},
        {"the largest float is finite", {Region{rect(0, 0, 3.4028234663852886e38, 1), {}}}, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        auto r = mesh::extrude(c.regions, nullptr, c.z0, c.z1);
        if (c.want) {
            // ASSERT, because error() on the next line may only be read from a failed result.
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), c.want) << c.name;
        } else {
            EXPECT_TRUE(r) << c.name << ": " << r.error();
        }
    }
}

TEST(MakerMeshExtrude, DegenerateInputGivesNothing) {
    EXPECT_TRUE(extruded({}, 0, 1).empty());
    // The first region's third point merges with its first and leaves two; the second has a hole
    // but no outer ring.
    EXPECT_TRUE(extruded({Region{{{0, 0}, {5, 0}, {0.001, 0.001}}, {}}, Region{{}, {rect(1, 1, 2, 2)}}}, 0, 1).empty());
    // A hole that cleans away leaves the plain prism.
    EXPECT_EQ(extruded({Region{rect(0, 0, 10, 10), {{{3, 3}, {3.001, 3}, {3, 3.001}}}}}, 0, 2).size(), 12u * 9);
}

TEST(MakerMeshExtrude, SquareIsTwelveOutwardTrianglesEitherWayRound) {
    for (const Ring& ring : {rect(0, 0, 10, 10), reversed(rect(0, 0, 10, 10))}) {
        const std::vector<float> t = extruded({Region{ring, {}}}, 0, 2);
        // Two triangles for each cap and two for each of the four walls, with nine floats to a
        // triangle.
        ASSERT_EQ(t.size(), 12u * 9);
        for (std::size_t i = 0; i < t.size(); i += 9) {
            // Each normal points away from the prism's centre (5, 5, 1).
            const double ux = t[i + 3] - t[i], uy = t[i + 4] - t[i + 1], uz = t[i + 5] - t[i + 2];
            const double vx = t[i + 6] - t[i], vy = t[i + 7] - t[i + 1], vz = t[i + 8] - t[i + 2];
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            // The vector from the prism's centre to the triangle's centroid. Its dot product with
            // the normal tells outward from inward because the prism is convex, so the centre lies
            // behind every face.
            const double mx = (t[i] + t[i + 3] + t[i + 6]) / 3 - 5, my = (t[i + 1] + t[i + 4] + t[i + 7]) / 3 - 5,
                         mz = (t[i + 2] + t[i + 5] + t[i + 8]) / 3 - 1;
            EXPECT_GT(nx * mx + ny * my + nz * mz, 0) << "triangle " << i / 9;
        }
        EXPECT_DOUBLE_EQ(volume(t), 200);
    }
}

TEST(MakerMeshExtrude, SquareWithHoleIsAClosedSolidOf168) {
    // The hole is given counter-clockwise, like the outer ring, so extrude has to turn it itself.
    // The direct call to bridge below gets it already clockwise.
    const Region region{rect(0, 0, 10, 10), {rect(3, 3, 7, 7)}};
    // The hole is joined from its point (7, 7), the first with the greatest x once it runs
    // clockwise, to the outer corner (10, 10).
    const Ring hole_cw = reversed(rect(3, 3, 7, 7));
    const Ring joined = *mesh::bridge(region.outer, {hole_cw}, nullptr);
    EXPECT_EQ(joined, (Ring{{0, 0}, {10, 0}, {10, 10}, {7, 7}, {7, 3}, {3, 3}, {3, 7}, {7, 7}, {10, 10}, {0, 10}}));

    const std::vector<float> t = extruded({region}, 0, 2);
    // The joined ring has 10 points, hence 8 triangles per cap, and the 8 edges of outer ring and
    // hole give 16 wall triangles: 8 + 8 + 16 = 32.
    ASSERT_EQ(t.size(), 32u * 9);
    double top = 0;
    int tops = 0, bottoms = 0;
    for (std::size_t i = 0; i < t.size(); i += 9) {
        // Exact comparison is sound here, as 0 and 2 are both exact as floats.
        if (t[i + 2] == 2 && t[i + 5] == 2 && t[i + 8] == 2) {
            ++tops;
            // Signed area seen from above, so a top triangle wound the wrong way would lower the
            // sum. The expected total is 100 - 16 = 84.
            top += ((t[i + 3] - t[i]) * (t[i + 7] - t[i + 1]) - (t[i + 6] - t[i]) * (t[i + 4] - t[i + 1])) / 2;
        }
        if (t[i + 2] == 0 && t[i + 5] == 0 && t[i + 8] == 0) ++bottoms;
    }
    EXPECT_EQ(tops, 8);
    EXPECT_EQ(bottoms, 8);
    EXPECT_DOUBLE_EQ(top, 84);
    // The hole's walls face into the hole.
    for (std::size_t i = 24 * 9; i < t.size(); i += 9) {  // after 16 caps and 8 outer walls
        const double ux = t[i + 3] - t[i], uy = t[i + 4] - t[i + 1], vx = t[i + 6] - t[i], vy = t[i + 7] - t[i + 1];
        const double uz = t[i + 5] - t[i + 2], vz = t[i + 8] - t[i + 2];
        // The z part of the normal is left out, since a wall is vertical and its normal lies flat.
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz;
        // Measured from the hole's axis at (5, 5). A normal that faces the axis gives a negative
        // product, and facing the empty hole means facing out of the solid.
        const double mx = (t[i] + t[i + 3] + t[i + 6]) / 3 - 5, my = (t[i + 1] + t[i + 4] + t[i + 7]) / 3 - 5;
        EXPECT_LT(nx * mx + ny * my, 0) << "hole wall " << i / 9;
    }

    test_support::MeshFacts facts = test_support::expect_closed(t, "square with a hole");
    EXPECT_EQ(facts.admesh["Edges fixed"], 0);
    EXPECT_EQ(facts.admesh["Backwards edges"], 0);
    EXPECT_NEAR(facts.admesh["Volume"], 168, 1e-4);  // admesh sums in single precision
}

TEST(MakerMeshBridge, JoinsHolesByGreatestXThenInputOrder) {
    const Ring outer = rect(0, 0, 30, 10);
    struct Case {
        const char* name;
        std::vector<Ring> holes;
    };
    const std::vector<Case> cases = {
        {"equal greatest x keeps input order", {reversed(rect(20, 2, 24, 4)), reversed(rect(18, 6, 24, 8))}},
        {"the same, the other way in", {reversed(rect(18, 6, 24, 8)), reversed(rect(20, 2, 24, 4))}},
        {"a later hole bridges onto an earlier one", {reversed(rect(2, 4, 6, 6)), reversed(rect(10, 3, 14, 7))}},
        {"a hole outside the ring goes to the nearest point", {reversed(rect(40, 2, 42, 4))}},
        {"holes stacked on one ray", {reversed(rect(3, 4, 5, 6)), reversed(rect(13, 4, 15, 6)), reversed(rect(23, 4, 25, 6))}},
    };
    for (const Case& c : cases) {
        auto fast = mesh::bridge(outer, c.holes, nullptr);
        ASSERT_TRUE(fast) << c.name;
        EXPECT_EQ(*fast, plain::bridge(outer, c.holes)) << c.name;
        // Each hole brings its own points plus the second copies of its opening point and of the
        // partner.
        EXPECT_EQ(fast->size(), outer.size() + [&] {
            std::size_t n = 0;
            for (const Ring& h : c.holes) n += h.size() + 2;
            return n;
        }()) << c.name;
    }
    // Of two holes with the same greatest x the first given is joined first, so the second one's
    // ray meets the first one's bridge and is spliced in before it.
    for (int which : {0, 1}) {
        const Ring joined = *mesh::bridge(outer, cases[which].holes, nullptr);
        // These two corners are no bridge ends, so each occurs once. In case 0 the lower hole
        // joins at (30, 10) first. The ray from (24, 8) then meets its bridge at x = 28, picks the
        // first copy of (30, 10), and the upper hole is spliced in right after it, ahead of the
        // lower one. In case 1 the roles are swapped.
        const auto lower = std::find(joined.begin(), joined.end(), Point{20, 2});
        const auto upper = std::find(joined.begin(), joined.end(), Point{18, 6});
        EXPECT_EQ(which == 0, upper < lower) << cases[which].name;
    }
}

// Random star polygons with star holes, in both orientations, some on a coarse lattice so that
// coordinates repeat and tie-breaks matter, some scrambled so that no corner is an ear.
std::vector<Region> random_regions(unsigned seed, std::size_t count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Region> out;
    for (std::size_t i = 0; i < count; ++i) {
        // The two patterns overlap now and then: region 13 is both snapped and scrambled.
        const bool lattice = i % 3 == 1, scrambled = i % 7 == 6;
        auto snap = [&](double v) { return lattice ? std::round(v) : v; };
        auto star = [&](double cx, double cy, double radius, std::size_t n) {
            Ring r;
            for (std::size_t k = 0; k < n; ++k) {
                // The shift is at most 0.3 of a step either way, so neighbours stay at least 0.4
                // of a step apart and the angles keep their order. The star therefore does not
                // cross itself unless it is snapped or scrambled.
                const double a = 2 * kPi * (static_cast<double>(k) + 0.6 * (unit(rng) - 0.5)) / static_cast<double>(n);
                const double rr = radius * (0.4 + 0.6 * unit(rng));
                r.push_back({snap(cx + rr * std::cos(a)), snap(cy + rr * std::sin(a))});
            }
            if (scrambled) std::shuffle(r.begin(), r.end(), rng);
            return r;
        };
        Region region{star(0, 0, 40, 30 + i % 60), {}};
        const std::size_t holes = i % 5;
        for (std::size_t h = 0; h < holes; ++h) {
            const double a = 2 * kPi * static_cast<double>(h) / static_cast<double>(holes);
            // Hole points reach at most 9 + 4 = 13 from the origin, while the outer star's points
            // stay at least 0.4 * 40 = 16 away, so before snapping and scrambling the holes lie
            // inside.
            Ring hole = star(9 * std::cos(a), 9 * std::sin(a), 4, 3 + (i + h) % 12);
            // Holes are turned clockwise here because the test passes them straight to bridge. The
            // outer ring is left in either direction and the test turns it.
            if (plain::area(hole) > 0) hole = reversed(hole);
            region.holes.push_back(hole);
        }
        if (unit(rng) < 0.5) region.outer = reversed(region.outer);
        out.push_back(region);
    }
    return out;
}

TEST(MakerMeshTriangulate, IndexedSearchChoosesWhatTheFullScanChooses) {
    for (const Region& region : random_regions(33, 120)) {
        Ring outer = mesh::clean(region.outer);
        if (outer.size() < 3) continue;
        if (plain::area(outer) < 0) outer = reversed(outer);
        auto fast = mesh::bridge(outer, region.holes, nullptr);
        ASSERT_TRUE(fast);
        const Ring ring = plain::bridge(outer, region.holes);
        ASSERT_EQ(*fast, ring) << "bridge of " << outer.size() << " points, " << region.holes.size() << " holes";
        // Both clippers get the same ring, already found equal above, so a difference here comes
        // from the clipping and not from the bridges.
        auto tris = mesh::triangulate(ring, nullptr);
        ASSERT_TRUE(tris);
        ASSERT_EQ(*tris, plain::triangulate(ring)) << ring.size() << " points";
    }
    // Tangled rings on small lattices, exact or shaken by a little noise: repeated points,
    // points on edges, corners that are neither convex nor ears.
    std::mt19937 rng(7);
    for (int it = 0; it < 300; ++it) {
        std::uniform_int_distribution<int> lattice(0, 4 + it % 30), length(4, 120);
        std::uniform_real_distribution<double> shake(-1, 1);
        // Noise of 1e-13 on edges up to about 33 long shifts the cross product of a flat corner by
        // amounts near the 1e-12 limit, so corners fall on both sides of it. The offset 777.3 has
        // no exact binary form and brings in rounding even without noise.
        const double noise = it % 3 == 0 ? 0 : (it % 3 == 1 ? 1e-13 : 1e-7), offset = it % 4 == 0 ? 777.3 : 0;
        Ring ring;
        for (int k = length(rng); k > 0; --k)
            ring.push_back({offset + lattice(rng) + noise * shake(rng), offset + lattice(rng) + noise * shake(rng)});
        ASSERT_EQ(*mesh::triangulate(ring, nullptr), plain::triangulate(ring)) << "tangled ring " << it;
    }
    // Rings with no usable ear at all: every point on two lines, and a bow tie.
    for (const Ring& ring : {Ring{{0, 0}, {4, 0}, {4, 0}, {0, 0}, {2, 0}, {1, 0}},
                             Ring{{0, 0}, {4, 4}, {4, 0}, {0, 4}, {2, 1}, {2, 3}, {3, 2}}})
        EXPECT_EQ(*mesh::triangulate(ring, nullptr), plain::triangulate(ring));
}

// Up to 40 holes on a lattice, overlapping at times: rays meet corners, bridge edges and each
// other's holes at equal coordinates, so every tie-break is exercised.
TEST(MakerMeshBridge, IndexedSearchJoinsWhatTheFullScanJoins) {
    std::mt19937 rng(5);
    for (int it = 0; it < 400; ++it) {
        std::uniform_int_distribution<int> cell(0, 9), pick(0, 3);
        const Ring outer = it % 2 ? rect(0, 0, 40, 40) : circle(40 + it % 50, 25, 20, 20);
        std::vector<Ring> holes;
        const int count = 1 + it % 40;
        for (int h = 0; h < count; ++h) {
            // Cells are 3.6 apart and the shapes 2 wide, so holes overlap only when the same cell
            // is drawn twice.
            const double x = 2 + 3.6 * cell(rng), y = 2 + 3.6 * cell(rng);
            Ring hole;
            switch (pick(rng)) {
                case 0: hole = reversed(rect(x, y, x + 2, y + 2)); break;
                case 1: hole = reversed(rect(x, y, x + 2, y + 1)); break;
                // Written clockwise already, so it needs no reversal, unlike the other shapes.
                case 2: hole = {{x + 1, y}, {x, y + 2}, {x + 2, y + 2}}; break;
                default: hole = reversed(circle(5 + h % 7, 1, x + 1, y + 1)); break;
            }
            holes.push_back(hole);
        }
        ASSERT_EQ(*mesh::bridge(outer, holes, nullptr), plain::bridge(outer, holes)) << "lattice " << it;
    }
}

TEST(MakerMeshTriangulate, ConvexAndSmallRings) {
    EXPECT_TRUE(mesh::triangulate({{0, 0}, {1, 1}}, nullptr)->empty());
    // Three points: the one triangle, turned counter-clockwise.
    EXPECT_EQ(*mesh::triangulate({{0, 0}, {0, 1}, {1, 0}}, nullptr), (std::vector<std::uint32_t>{2, 1, 0}));
    // A long convex ring clips a fan from its last point, and covers the area exactly once.
    const Ring ring = circle(2000, 50);
    auto tris = mesh::triangulate(ring, nullptr);
    ASSERT_TRUE(tris);
    ASSERT_EQ(tris->size(), 3u * 1998);
    // The first corner in the list is an ear at every step, so the triangles begin 1999, 0, 1 and
    // then 1999, 1, 2.
    EXPECT_EQ(*tris, plain::triangulate(ring));
}

TEST(MakerMeshExtrude, ExactlyHalfAMillionTrianglesFit) {
    // 125,001 points on a circle: 2 x 124,999 cap and 2 x 125,001 wall triangles.
    const Region big{circle(125'001, 5000), {}};
    // 249,998 + 250,002 = 500,000 triangles, or 4,500,000 floats.
    auto r = mesh::extrude({big}, nullptr, 0, 1);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->size(), mesh::kMaxFloats);
    // The small triangle adds 2 cap and 6 wall triangles. The 125,004 points stay within the point
    // limit, so it is the triangle count that refuses the call.
    auto over = mesh::extrude({big, Region{{{0, 0}, {1, 0}, {0, 1}}, {}}}, nullptr, 0, 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), mesh::kTooManyTriangles);

    // Room for exactly one more triangle: the first face fills it, the second is refused and must
    // leave the buffer at its full size.
    std::vector<float> into(mesh::kMaxFloats - 9);
    EXPECT_TRUE(mesh::face(into, {}, {}, {}));
    EXPECT_EQ(mesh::face(into, {}, {}, {}).error(), mesh::kTooManyTriangles);
    EXPECT_EQ(into.size(), mesh::kMaxFloats);
}

TEST(MakerMeshFace, RoundsEachCoordinateToTheNearestFloat) {
    std::vector<float> out;
    // 1 + 0.75 ulp(float) lies nearer to 1 + ulp than to 1; truncation would give 1.
    const double up = 1 + 0.75 * 0x1p-23, down = 1 + 0.25 * 0x1p-23;
    // The negated value shows rounding to nearest on both sides of zero, not just upwards, and
    // 1e-50 is too small for a float and becomes 0.
    ASSERT_TRUE(mesh::face(out, {up, down, -up}, {0.1, 0, 0}, {0, 0, 1e-50}));
    EXPECT_EQ(out, (std::vector<float>{1 + 0x1p-23f, 1, -(1 + 0x1p-23f), 0.1f, 0, 0, 0, 0, 0}));
}

TEST(MakerMeshExtrude, ARaisedCancelFlagStopsEveryStage) {
    const auto flag = raised();
    const Ring hole = reversed(rect(3, 3, 7, 7));
    // With no regions there is nothing to build, yet the flag still has to be reported, so it is
    // looked at even for empty input.
    EXPECT_EQ(mesh::extrude({}, flag, 0, 1).error(), maker::kCancelled);
    EXPECT_EQ(mesh::bridge(rect(0, 0, 10, 10), {hole}, flag).error(), maker::kCancelled);
    EXPECT_EQ(mesh::triangulate(circle(5, 1), flag).error(), maker::kCancelled);
}

TEST(MakerMeshExtrude, RandomStarPolygonsAreClosedWithShapelysVolume) {
    // A missing tool fails the test rather than skipping it.
    ASSERT_TRUE(testing_support::on_path("admesh")) << "admesh is not installed; tools/install-deps.sh installs it";
    const std::string tool = std::string(VARNOK_SOURCE_DIR) + "/tests/support/star_polygons.py";
    auto printed = test_support::run_capture({"/usr/bin/python3", tool, "33", "10"});
    ASSERT_TRUE(printed) << "python3-shapely is needed (tools/install-deps.sh installs it)";
    const common::Json polygons = common::Json::parse(*printed);
    ASSERT_EQ(polygons.size(), 10u);
    int index = 0;
    for (const common::Json& p : polygons) {
        Region region;
        for (const auto& xy : p["outer"]) region.outer.push_back({xy[0].get<double>(), xy[1].get<double>()});
        for (const auto& h : p["holes"]) {
            Ring hole;
            for (const auto& xy : h) hole.push_back({xy[0].get<double>(), xy[1].get<double>()});
            region.holes.push_back(hole);
        }
        // The prism runs from -0.5 to 2, a height of 2.5. The bottom lies below zero, so a
        // negative z0 is covered too.
        const double want = p["area"].get<double>() * 2.5;
        const std::string label = "star " + std::to_string(index++) + " with " + std::to_string(region.holes.size()) + " holes";
        const std::vector<float> t = extruded({region}, -0.5, 2);
        // The volume is checked twice, by the sum over the stored floats and by admesh, each
        // within one part in 10,000 of the expected value.
        EXPECT_NEAR(volume(t), want, want * 1e-4) << label;
        test_support::MeshFacts facts = test_support::expect_closed(t, label);
        EXPECT_NEAR(facts.admesh["Volume"], want, want * 1e-4) << label;
    }
}

}  // namespace
