/*
 * Checks the triangulator common::earcut, and its variant that keeps points on edges, by counting
 * triangles and summing their areas. fixtures() builds the polygons, and oracle() hands the whole
 * list to an outside program and reads back one answer per polygon, matched to its polygon by
 * position in the list. The remaining tests need no outside program: they compare with the
 * shoelace formula, count how many triangles use each ring edge, and tell refused input from input
 * that has no triangles.
 */
#include "common/earcut.hpp"

#include "common/json.hpp"
#include "common/trig.hpp"
#include "fonts/outlines.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// The flat form that common::earcut takes: coords holds x and y in turn, outer ring first, and
// holes gives the point index, not the coords index, at which each hole ring starts.
struct Polygon {
    std::string name;
    std::vector<double> coords;
    std::vector<std::uint32_t> holes;
    // Crossing itself at random: the newer npm release mends such rings its own way, so only the
    // Debian binding's algorithm generation is held to the same answer.
    bool tangled = false;
};

using Ring = std::vector<std::pair<double, double>>;

// The first ring added becomes the outer one and gets no entry in holes. The start of a later ring
// is the number of points stored so far, so it has to be taken before the append: after a square
// of 4 points (8 numbers), a hole starts at 4.
void add_ring(Polygon& p, const Ring& ring) {
    if (!p.coords.empty()) p.holes.push_back(static_cast<std::uint32_t>(p.coords.size() / 2));
    for (auto [x, y] : ring) p.coords.insert(p.coords.end(), {x, y});
}

Polygon polygon(std::string name, const std::vector<Ring>& rings) {
    Polygon p{std::move(name), {}, {}, false};
    for (const Ring& r : rings) add_ring(p, r);
    return p;
}

// Gives n points without repeating the first at the end, since k stops at n - 1. The direction is
// counterclockwise unless the flag negates the angle, which lets holes be wound either way.
Ring circle(double cx, double cy, double r, int n, bool clockwise = false) {
    Ring ring;
    for (int k = 0; k < n; ++k) {
        double a = 2 * std::numbers::pi * k / n * (clockwise ? -1 : 1);
        ring.push_back({cx + r * common::cos(a), cy + r * common::sin(a)});
    }
    return ring;
}

// Takes point indices, not offsets into c. It is half the cross product of the edges a-b and a-d,
// for example |4 * 3 - 0 * 4| / 2 = 6 for (0,0), (4,0), (4,3). The absolute value means that a
// flipped triangle still adds to a sum, so overlaps cannot cancel out.
double triangle_area(const std::vector<double>& c, std::uint32_t a, std::uint32_t b, std::uint32_t d) {
    return std::fabs((c[2 * b] - c[2 * a]) * (c[2 * d + 1] - c[2 * a + 1]) -
                     (c[2 * b + 1] - c[2 * a + 1]) * (c[2 * d] - c[2 * a])) / 2;
}

// Rings that the keycap faces meet: simple and concave outlines, holes, collinear and repeated
// points, polygons large enough for the z-order index, self-intersections that need curing or
// splitting, and the rings of real glyphs.
std::vector<Polygon> fixtures() {
    std::vector<Polygon> out;
    out.push_back(polygon("square", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}));
    out.push_back(polygon("clockwise square with collinear points",
                          {{{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}, {10, 0}, {5, 0}}}));
    out.push_back(polygon("repeated points", {{{0, 0}, {4, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 3}, {0, 0}}}));
    out.push_back(polygon("comb", {{{0, 0}, {10, 0}, {10, 6}, {9, 6}, {8, 1}, {7, 6}, {6, 1}, {5, 6}, {4, 1},
                                    {3, 6}, {2, 1}, {1, 6}, {0, 6}}}));
    Ring star;
    for (int k = 0; k < 10; ++k) {
        // Radii 5 and 2 take turns every 36 degrees, so each second corner is concave.
        double a = std::numbers::pi * k / 5, r = k % 2 ? 2 : 5;
        star.push_back({r * common::cos(a), r * common::sin(a)});
    }
    out.push_back(polygon("star", {star}));
    out.push_back(polygon("square with a hole", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}}));
    out.push_back(polygon("two holes sharing their leftmost point",
                          {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 5}, {5, 8}, {5, 6}}, {{2, 5}, {5, 4}, {5, 2}}}));
    out.push_back(polygon("hole touching the outer corner", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {4, 2}, {2, 4}}}));
    out.push_back(polygon("circle with three holes", {circle(0, 0, 10, 200), circle(-5, 0, 2, 40, true),
                                                      circle(4, 3, 2.5, 60), circle(3, -5, 1, 17, true)}));
    Ring spiral;
    // The inner edge of the band runs outwards and the second loop returns 0.6 further out, giving
    // one closed ring of 600 points. A full turn takes about 78.5 steps and adds about 3.9 to the
    // radius, more than the band's width, so the windings never touch.
    for (int k = 0; k < 300; ++k) {
        double a = k * 0.08, r = 1 + 0.05 * k;
        spiral.push_back({r * common::cos(a), r * common::sin(a)});
    }
    for (int k = 299; k >= 0; --k) {
        double a = k * 0.08, r = 1.6 + 0.05 * k;
        spiral.push_back({r * common::cos(a), r * common::sin(a)});
    }
    out.push_back(polygon("spiral", {spiral}));
    out.push_back(polygon("bow tie", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}));
    out.push_back(polygon("figure eight with a loop", {{{0, 0}, {6, 0}, {6, 6}, {2, 2}, {4, 2}, {0, 6}}}));
    // The fixed seed repeats the same tangles on each run, and the three sizes draw from one
    // generator, so changing the list of sizes changes the later tangles too.
    std::mt19937_64 random(3);
    for (int n : {12, 40, 120}) {
        Ring tangle;
        for (int k = 0; k < n; ++k)
            tangle.push_back({std::uniform_real_distribution<double>(-5, 5)(random),
                              std::uniform_real_distribution<double>(-5, 5)(random)});
        out.push_back(polygon("random tangle of " + std::to_string(n), {tangle}));
        out.back().tangled = true;
    }

    auto font = test_support::read_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
    auto glyphs = fonts::outlines(font, "B@8%&ệỮ®ấ", 12, std::make_shared<std::atomic<bool>>(false));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns the list. When the outlines fail, the test is marked failed and the
    // polygons made above are still returned.
    EXPECT_TRUE(glyphs.ok()) << (glyphs.ok() ? "" : glyphs.error());
    if (glyphs.ok())
        for (const keycap::Glyph& g : *glyphs)
            for (std::size_t r = 0; r < g.regions.size(); ++r) {
                Polygon p{"glyph " + g.name + " region " + std::to_string(r), {}, {}, false};
                auto ring = [](const keycap::Ring& pts) {
                    Ring out;
                    for (const keycap::Point& q : pts) out.push_back({q.x, q.y});
                    return out;
                };
                // The outer ring has to go in first, since add_ring treats whatever comes first as
                // the outline.
                add_ring(p, ring(g.regions[r].outer));
                for (const keycap::Ring& h : g.regions[r].holes) add_ring(p, ring(h));
                out.push_back(std::move(p));
            }
    return out;
}

// Two correct triangulations may choose different diagonals, so only the number of triangles and
// their total area are compared, not the indices.
struct Answer {
    std::size_t count;
    double area;
};

// Runs the command once for all polygons, with the path of the JSON file as its last argument, and
// expects an array of [count, area] pairs in the same order on its output.
std::vector<Answer> oracle(const std::vector<std::string>& command, const std::vector<Polygon>& polys) {
    testing_support::TempDir dir;
    common::Json doc = common::Json::array();
    for (const Polygon& p : polys) doc.push_back({{"coords", p.coords}, {"holes", p.holes}});
    testing_support::write_file(dir / "polygons.json", doc.dump());
    std::vector<std::string> argv = command;
    argv.push_back((dir / "polygons.json").string());
    auto text = test_support::run_capture(argv);
    std::vector<Answer> out;
    // A failed run gives an empty list, which the caller's size check reports under the name of
    // that implementation.
    if (!text) return out;
    for (const auto& a : common::Json::parse(*text)) out.push_back({a[0].get<std::size_t>(), a[1].get<double>()});
    return out;
}

TEST(Earcut, AgreesWithBothReferenceImplementationsOnCountAndArea) {
    const std::vector<Polygon> polys = fixtures();
    const std::string support = std::string(VARNOK_SOURCE_DIR) + "/tests/support/";
    const std::vector<std::pair<std::string, std::vector<Answer>>> oracles = {
        {"python3-mapbox-earcut", oracle({"/usr/bin/python3", support + "earcut_oracle.py"}, polys)},
        {"npm earcut", oracle({"node", support + "earcut_oracle.mjs"}, polys)},
    };
    // Has to come before the loop, which reads answers[i] without a bounds check.
    for (const auto& [name, answers] : oracles) ASSERT_EQ(answers.size(), polys.size()) << name << " did not answer";
    for (std::size_t i = 0; i < polys.size(); ++i) {
        const Polygon& p = polys[i];
        auto tri = common::earcut(p.coords, p.holes);
        ASSERT_TRUE(tri) << p.name;
        // The area loop reads indices k, k + 1 and k + 2, so a size that is no multiple of three
        // would run past the end.
        ASSERT_EQ(tri->size() % 3, 0u);
        double area = 0;
        for (std::size_t k = 0; k < tri->size(); k += 3) area += triangle_area(p.coords, (*tri)[k], (*tri)[k + 1], (*tri)[k + 2]);
        for (const auto& [name, answers] : oracles) {
            if (p.tangled && name != "python3-mapbox-earcut") continue;
            EXPECT_EQ(tri->size() / 3, answers[i].count) << p.name << " against " << name;
            // The tolerance grows with the area, about 3e-7 for an area of 300, but stays at 1e-9
            // below an area of 1, where a purely relative one would shrink towards zero.
            EXPECT_NEAR(area, answers[i].area, 1e-9 * std::max(1.0, area)) << p.name << " against " << name;
        }
    }
}

// One hole is wound against the outer ring and the other along with it, so the full count must not
// depend on the winding.
TEST(Earcut, SimplePolygonsGiveTheFullTriangulation) {
    // n points and h holes: n + 2h - 2 triangles covering exactly the area.
    Polygon p = polygon("ring", {circle(0, 0, 10, 90), circle(0, 0, 4, 30, true), circle(6.5, 0, 1, 12)});
    auto tri = common::earcut(p.coords, p.holes);
    ASSERT_TRUE(tri);
    // 132 points and 2 holes give 132 + 4 - 2 = 134 triangles.
    EXPECT_EQ(tri->size() / 3, 90u + 30 + 12 + 2 * 2 - 2);
    double area = 0;
    for (std::size_t k = 0; k < tri->size(); k += 3) area += triangle_area(p.coords, (*tri)[k], (*tri)[k + 1], (*tri)[k + 2]);
    // Area of the ring made of points from up to, not including, to. j trails i by one and starts
    // at the last point, so the closing edge is counted.
    auto shoelace = [&](std::size_t from, std::size_t to) {
        double s = 0;
        for (std::size_t i = from, j = to - 1; i < to; j = i++)
            s += p.coords[2 * j] * p.coords[2 * i + 1] - p.coords[2 * i] * p.coords[2 * j + 1];
        return std::fabs(s) / 2;
    };
    EXPECT_NEAR(area, shoelace(0, 90) - shoelace(90, 120) - shoelace(120, 132), 1e-9);
}

// Points on straight edges, and holes whose bridges run along an edge: the plain algorithm drops
// such points, the keeping variant gives every ring edge to exactly one triangle.
TEST(Earcut, KeepingEdgePointsLeavesEveryRingEdgeInTheTriangulation) {
    // The top face of a keycap with pockets for an "i" (two slots with their left sides in line):
    // the plain algorithm leaves a slot corner out of the face.
    Ring top;
    // Centres of the four corner arcs, at 6 times these signs. Each arc has 13 points with both
    // ends included, so the outline has 52, and the straight sides are the gaps between one arc's
    // end and the next one's start.
    const double sign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= 12; ++i) {
            double a = (i / 12.0 + k) * std::numbers::pi * 0.5;
            top.push_back({3.6 * common::cos(a) + sign[k][0] * 6, 3.6 * common::sin(a) + sign[k][1] * 6});
        }
    const Ring stem = {{-1, -6}, {1, -6}, {1, 3}, {-1, 3}}, dot = {{-1, 4.5}, {1, 4.5}, {1, 6.5}, {-1, 6.5}};
    const std::vector<Polygon> polys = {polygon("i", {top, stem, dot})};
    for (const Polygon& p : polys) {
        auto plain = common::earcut(p.coords, p.holes);
        auto kept = common::earcut_keeping_edge_points(p.coords, p.holes);
        ASSERT_TRUE(plain && kept) << p.name;
        const std::size_t n = p.coords.size() / 2;
        // Here n is 52 + 4 + 4 = 60 with 2 holes, so 62 triangles are due.
        EXPECT_EQ(kept->size() / 3, n + 2 * p.holes.size() - 2) << p.name;
        double plain_area = 0, kept_area = 0;
        for (std::size_t k = 0; k < plain->size(); k += 3)
            plain_area += triangle_area(p.coords, (*plain)[k], (*plain)[k + 1], (*plain)[k + 2]);
        for (std::size_t k = 0; k < kept->size(); k += 3)
            kept_area += triangle_area(p.coords, (*kept)[k], (*kept)[k + 1], (*kept)[k + 2]);
        EXPECT_NEAR(kept_area, plain_area, 1e-9) << p.name;
        // Guards the fixture itself: if the plain algorithm dropped nothing here, the checks on
        // the keeping variant would prove little.
        EXPECT_LT(plain->size(), kept->size()) << p.name << ": the plain algorithm keeps every point here";
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        for (std::size_t k = 0; k < kept->size(); k += 3)
            for (int e = 0; e < 3; ++e) {
                std::uint32_t a = (*kept)[k + e], b = (*kept)[k + (e + 1) % 3];
                // The smaller index goes first, so both directions of an edge share one counter.
                ++edges[{std::min(a, b), std::max(a, b)}];
            }
        // Ring bounds with the point count as the end mark, here 0, 52, 56, 60, so that ring r
        // covers starts[r] up to starts[r + 1].
        std::vector<std::uint32_t> starts = {0};
        starts.insert(starts.end(), p.holes.begin(), p.holes.end());
        starts.push_back(static_cast<std::uint32_t>(n));
        for (std::size_t r = 0; r + 1 < starts.size(); ++r)
            for (std::uint32_t i = starts[r]; i < starts[r + 1]; ++i) {
                // The last point of a ring joins back to its first, for example 55 to 52 in the
                // stem.
                std::uint32_t j = i + 1 == starts[r + 1] ? starts[r] : i + 1;
                const auto key = std::make_pair(std::min(i, j), std::max(i, j));
                // A ring edge has the face on one side only, hence one triangle, while an inner
                // diagonal has two. An edge that is missing altogether is inserted by the lookup
                // with 0 and fails as well.
                EXPECT_EQ(edges[key], 1) << p.name << ": ring edge " << i << "-" << j;
            }
    }
}

TEST(Earcut, RefusesUnusableInputAndAnswersNothingForTooFewPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Four points, so a hole start of 4 lies one past the last, and a start of 0 would leave no
    // points for the outer ring.
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    struct Case {
        const char* name;
        std::vector<double> coords;
        std::vector<std::uint32_t> holes;
    };
    for (const Case& c : std::vector<Case>{{"odd coordinate count", {0, 0, 1, 0, 1}, {}},
                                           {"not a number", {0, 0, 1, nan, 1, 1}, {}},
                                           {"infinite", {0, 0, 1, 0, std::numeric_limits<double>::infinity(), 1}, {}},
                                           {"hole at the start", square, {0}},
                                           {"hole beyond the points", square, {4}},
                                           {"holes out of order", square, {3, 2}},
                                           {"the same hole start twice", square, {2, 2}}})
        EXPECT_FALSE(common::earcut(c.coords, c.holes)) << c.name;
    // Too few points is no error: the result is present but holds no triangles. The last list has
    // three points, but the third repeats the first.
    for (const std::vector<double>& few : std::vector<std::vector<double>>{{}, {1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1, 0, 0}}) {
        auto tri = common::earcut(few, {});
        ASSERT_TRUE(tri);
        EXPECT_TRUE(tri->empty());
    }
    // Four points on one line enclose no area, which is again an empty result and not a refusal.
    auto line = common::earcut(std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}, {});
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->empty());
}

}  // namespace
