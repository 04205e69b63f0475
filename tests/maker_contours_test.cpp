#include "maker/contours.hpp"

#include "common/json.hpp"
#include "maker/edit.hpp"
#include "support/maker_classify_reference.hpp"
#include "support/maker_trace_reference.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace maker::contours {
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace maker::contours

namespace {

namespace mc = maker::contours;
using mc::Point;
using mc::Ring;

struct Mask {
    std::uint32_t width, height;
    mc::Mask bits;
};

// Rows of '#' (set) and '.' (unset).
Mask mask_of(const std::vector<std::string>& rows) {
    Mask m{static_cast<std::uint32_t>(rows[0].size()), static_cast<std::uint32_t>(rows.size()), {}};
    for (const auto& row : rows)
        for (char c : row) m.bits.push_back(c == '#');
    return m;
}

maker::Result<std::vector<Ring>> trace(const Mask& m) { return mc::trace(m.bits, m.width, m.height, nullptr); }

Ring square(double x0, double y0, double side) { return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}; }

TEST(MakerContours, TracingAlongPixelCorners) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<double> areas;  // of the traced rings, in order
    };
    const std::vector<Case> cases = {
        {"empty", {"....", "...."}, {}},
        {"one pixel", {"....", ".#..", "...."}, {1}},
        // Set pixels are 4-connected: a corner contact gives two rings.
        {"set pixels touching at a corner", {"#.", ".#"}, {1, 1}},
        // Unset pixels touching at a corner are one hole ring through the shared corner.
        {"hole pixels touching at a corner", {"####", "#.##", "##.#", "####"}, {16, -2}},
        {"ring with an island", {"#####", "#...#", "#.#.#", "#...#", "#####"}, {25, -9, 1}},
    };
    for (const Case& c : cases) {
        auto rings = trace(mask_of(c.rows));
        ASSERT_TRUE(rings) << c.name;
        ASSERT_EQ(rings->size(), c.areas.size()) << c.name;
        for (std::size_t i = 0; i < c.areas.size(); ++i) EXPECT_EQ(mc::area((*rings)[i]), c.areas[i]) << c.name << " ring " << i;
    }
    auto one = trace(mask_of({"....", ".#..", "...."}));
    EXPECT_EQ((*one)[0], (Ring{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    auto pinched = trace(mask_of({"####", "#.##", "##.#", "####"}));
    const Ring& hole = (*pinched)[1];
    EXPECT_EQ(hole.size(), 8u);
    EXPECT_EQ(std::count(hole.begin(), hole.end(), Point{2, 2}), 2);
}

// The tracer reads the edges from the mask, within the set pixels' box, with a work buffer that
// may come from an earlier, larger call: it must give the rings of the plain edge-table walk in
// the same order, from the same start, point for point. Sparse noise has many corner contacts
// (where the walk chooses between two edges); the shapes touch every side of the canvas or none.
TEST(MakerContours, TracingEqualsTheEdgeTableWalk) {
    struct Case {
        const char* name;
        Mask mask;
    };
    std::vector<Case> cases = {
        {"one column", mask_of({"#", ".", "#", "#"})},
        {"one row", mask_of({"#.##.#"})},
        {"full", mask_of({"###", "###"})},
        {"checkerboard", mask_of({"#.#.", ".#.#", "#.#.", ".#.#"})},
        {"pinched hole", mask_of({"####", "#.##", "##.#", "####"})},
        {"inside the canvas", mask_of({"......", "..#.#.", "...#..", "..#.#.", "......"})},
    };
    std::mt19937 random(5);
    // The sparsest and densest noise have long unset rows and long runs of inner pixels.
    for (double density : {0.02, 0.1, 0.35, 0.5, 0.65, 0.9, 0.98})
        for (std::uint32_t side : {7u, 40u}) {
            Mask m{side + 3, side, {}};
            std::bernoulli_distribution set(density);
            for (std::uint32_t i = 0; i < m.width * m.height; ++i) m.bits.push_back(set(random) ? 1 + i % 3 : 0);
            cases.push_back({"noise", std::move(m)});
        }
    std::vector<std::uint8_t> work(5000, 0xff);
    for (const Case& c : cases) {
        const auto expected = trace_reference::trace(c.mask.bits, c.mask.width, c.mask.height);
        auto fresh = trace(c.mask);
        auto reused = mc::trace(c.mask.bits, c.mask.width, c.mask.height, nullptr, work);
        ASSERT_TRUE(fresh && reused) << c.name;
        EXPECT_EQ(*fresh, expected) << c.name << " " << c.mask.width << "x" << c.mask.height;
        EXPECT_EQ(*reused, expected) << c.name << " " << c.mask.width << "x" << c.mask.height;
    }
}

// The band around a core: the canvas's edge pixels and the core's unset pixels, edge columns
// joined to the unset runs beside them.
TEST(MakerContours, BandAroundACore) {
    using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        Mask core;
        std::vector<Spans> rows;
    };
    const std::vector<Case> cases = {
        {"full", mask_of({"#####", "#####", "#####"}), {{{0, 4}}, {{0, 0}, {4, 4}}, {{0, 4}}}},
        {"runs", mask_of({"######", "#..#.#", "##.##.", ".#####", "######"}),
         {{{0, 5}}, {{0, 2}, {4, 5}}, {{0, 0}, {2, 2}, {5, 5}}, {{0, 0}, {5, 5}}, {{0, 5}}}},
        {"one column", mask_of({"#", "#", "#"}), {{{0, 0}}, {{0, 0}}, {{0, 0}}}},
        {"two columns", mask_of({"##", "##", "##"}), {{{0, 1}}, {{0, 1}}, {{0, 1}}}},
    };
    for (const Case& c : cases) {
        const mc::Band band = mc::band_around(c.core.bits, c.core.width, c.core.height);
        ASSERT_EQ(band.row_start.size(), c.core.height + 1u) << c.name;
        for (std::uint32_t y = 0; y < c.core.height; ++y) {
            Spans got;
            for (std::uint32_t k = band.row_start[y]; k < band.row_start[y + 1]; ++k)
                got.emplace_back(band.first[k], band.last[k]);
            EXPECT_EQ(got, c.rows[y]) << c.name << " row " << y;
        }
    }
}

// Shapes shrunk by a distance, traced within the band around the shape shrunk two pixels more,
// with a work buffer full of old marks: the same rings as the plain walk over the whole mask.
// Blobs with holes and islands, touching the canvas's sides or not.
TEST(MakerContours, TracingInABandEqualsTheWholeWalk) {
    std::mt19937 random(5114);
    std::vector<std::uint8_t> work(100000, 0xff);
    for (int k = 0; k < 12; ++k) {
        const std::uint32_t w = 50 + 7 * k, h = 90 - 3 * k;
        Mask m{w, h, mc::Mask(std::size_t{w} * h, 0)};
        std::uniform_real_distribution<double> x(-5, w + 5), y(-5, h + 5), r(2, 18);
        for (int d = 0; d < 14; ++d) {
            const double cx = x(random), cy = y(random), cr = r(random);
            const bool cut = d % 3 == 2;
            for (std::uint32_t row = 0; row < h; ++row)
                for (std::uint32_t col = 0; col < w; ++col) {
                    const double dx = col + 0.5 - cx, dy = row + 0.5 - cy;
                    if (dx * dx + dy * dy <= cr * cr) m.bits[std::size_t{row} * w + col] = cut ? 0 : 1;
                }
        }
        for (double d : {0.0, 1.0, 2.5, 4.2}) {
            const mc::Mask shape = d > 0 ? maker::edit::offset(m.bits, w, h, nullptr, -d).value() : m.bits;
            const mc::Mask core = maker::edit::offset(m.bits, w, h, nullptr, -(d + 2)).value();
            const mc::Band band = mc::band_around(core, w, h);
            auto banded = mc::trace(shape, w, h, nullptr, work, &band);
            ASSERT_TRUE(banded) << banded.error();
            EXPECT_EQ(*banded, trace_reference::trace(shape, w, h)) << "blob " << k << " inset " << d;
        }
    }
}

TEST(MakerContours, SimplifyDropCollinearAndDouglasPeucker) {
    struct Case {
        const char* name;
        Ring in;
        double eps;
        Ring out;
    };
    const Ring octagon_source = {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}};
    const Ring octagon = {{1, 0}, {3, 0}, {4, 1}, {4, 3}, {3, 4}, {1, 4}, {0, 3}, {0, 1}};
    const std::vector<Case> cases = {
        {"four points stay", square(0, 0, 4), 1, square(0, 0, 4)},
        // Below 8 points no midpoints are taken; the collinear point goes.
        {"a seven-point ring keeps its corners", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {3, 5}, {2, 6}, {0, 4}}, 0,
         {{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}}},
        {"eight points become their midpoints", octagon_source, 0, octagon},
        // Split at the point farthest from the first, (3, 4); each half keeps its farthest point.
        {"eps removes what lies within it", octagon_source, 1.5, {{1, 0}, {4, 1}, {3, 4}, {0, 3}}},
        // Fewer than 3 points left after dropping collinear ones: the ring before is kept.
        {"degenerate ring kept", {{0, 0}, {1, 0}, {2, 0}}, 1, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(mc::simplify(c.in, c.eps), c.out) << c.name;

    // Straight runs and exact reversals go, judged against the ring as it was.
    EXPECT_EQ(mc::drop_collinear({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {2, 1}, {0, 2}}), (Ring{{0, 0}, {2, 0}, {2, 1}, {0, 2}}));
    struct Line {
        std::vector<Point> in;
        double eps;
        std::vector<Point> out;
    };
    for (const Line& l : std::vector<Line>{
             {{{0, 0}, {1, 0.5}, {2, 0}, {3, 0}}, 1, {{0, 0}, {3, 0}}},
             {{{0, 0}, {1, 0.5}, {2, 0}, {3, 0}}, 0.25, {{0, 0}, {1, 0.5}, {3, 0}}},
             {{{0, 0}, {5, 5}}, 0, {{0, 0}, {5, 5}}},
             // Both ends the same point: distances are taken to that point.
             {{{0, 0}, {1, 0}, {3, 0}, {0, 0}}, 2, {{0, 0}, {3, 0}, {0, 0}}},
         })
        EXPECT_EQ(mc::dp(l.in, l.eps), l.out);
}

TEST(MakerContours, SmoothingKeepsVerticesAndBoundsItsSamples) {
    const Ring sq = square(0, 0, 10);
    EXPECT_EQ(mc::smooth(sq, 0.001), sq);
    EXPECT_EQ(mc::smooth({{0, 0}, {1, 1}}, 1), (Ring{{0, 0}, {1, 1}}));
    const Ring smoothed = mc::smooth(sq, 0.91);
    // Each edge starts with its first vertex and has at most 24 samples.
    ASSERT_LE(smoothed.size(), 4u * 24);
    for (const Point& corner : sq) EXPECT_NE(std::find(smoothed.begin(), smoothed.end(), corner), smoothed.end());
    // Right-angle corners get a small weight: the curve bulges out only a little past the square.
    double most = 0;
    for (const Point& p : smoothed) most = std::max({most, -p.x, p.x - 10, -p.y, p.y - 10});
    EXPECT_GT(most, 0.0);
    EXPECT_LT(most, 0.5);
    EXPECT_GT(mc::area(smoothed), 100.0);
}

TEST(MakerContours, ClassificationIntoRegionsHolesAndIslands) {
    auto regions = mc::classify_contours({square(4, 4, 2), square(0, 0, 10), {{2, 2}, {2, 8}, {8, 8}, {8, 2}}}, nullptr);
    ASSERT_TRUE(regions);
    ASSERT_EQ(regions->size(), 2u);
    EXPECT_EQ((*regions)[0].outer, square(0, 0, 10));
    ASSERT_EQ((*regions)[0].holes.size(), 1u);
    EXPECT_EQ(mc::area((*regions)[0].holes[0]), -36);
    EXPECT_EQ((*regions)[1].outer, square(4, 4, 2));
    EXPECT_TRUE((*regions)[1].holes.empty());

    // Concentric squares find their parent at the first test, so the ring limit is what binds.
    auto concentric = [](std::size_t n) {
        std::vector<Ring> rings;
        for (std::size_t i = 1; i <= n; ++i) rings.push_back(square(-double(i), -double(i), 2.0 * double(i)));
        return rings;
    };
    auto many = mc::classify_contours(concentric(16384), nullptr);
    ASSERT_TRUE(many) << many.error();
    EXPECT_EQ(many->size(), 8192u);
    auto too_many = mc::classify_contours(concentric(16385), nullptr);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "TOO_MANY_MAKER_CONTOURS");
    // Disjoint rings side by side: no ring's box holds another's inside point, so no test is made
    // and many more than 2,000 of them (the bound's n (n - 1) / 2) are sorted.
    auto disjoint = [](std::size_t n) {
        std::vector<Ring> rings;
        for (std::size_t i = 0; i < n; ++i) rings.push_back(square(3.0 * double(i), 0, 1 + double(i) * 1e-4));
        return rings;
    };
    auto apart = mc::classify_contours(disjoint(6000), nullptr);
    ASSERT_TRUE(apart) << apart.error();
    EXPECT_EQ(apart->size(), 6000u);
    // Parallel slanted strips, each box spanning all the others' inside points: every larger ring
    // is tested, n (n - 1) / 2 tests, and the bound binds.
    auto strips = [](std::size_t n) {
        std::vector<Ring> rings;
        for (std::size_t i = 0; i < n; ++i) {
            const double y = 3.0 * double(i), w = 1000 - double(i) * 0.01, h = 7000;
            rings.push_back({{0, y}, {w, y + h}, {w, y + h + 1}, {0, y + 1}});
        }
        return rings;
    };
    EXPECT_TRUE(mc::classify_contours(strips(2000), nullptr));  // 1,999,000 tests
    auto complex = mc::classify_contours(strips(2001), nullptr);  // 2,001,000
    ASSERT_FALSE(complex);
    EXPECT_EQ(complex.error(), "MAKER_CONTOUR_COMPLEXITY_LIMIT");
}

bool same_bits(const Ring& a, const Ring& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Point)) == 0);
}

bool same_bits(const std::vector<mc::Region>& a, const std::vector<mc::Region>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_bits(a[i].outer, b[i].outer) || a[i].holes.size() != b[i].holes.size()) return false;
        for (std::size_t k = 0; k < a[i].holes.size(); ++k)
            if (!same_bits(a[i].holes[k], b[i].holes[k])) return false;
    }
    return true;
}

// The classification passes over the rings whose boxes rule the point out; it must sort exactly as
// testing every larger ring does, on traced masks with holes and islands, on nested and touching
// squares whose inside points fall on other boxes' edges, on random star polygons, and on rings
// with no points, one or two points, or a coordinate that is not a number.
TEST(MakerContours, ClassificationEqualsTestingEveryLargerRing) {
    std::mt19937 random(5113);
    std::vector<std::pair<std::string, std::vector<Ring>>> cases;
    for (double density : {0.3, 0.5, 0.7}) {
        Mask m{61, 47, {}};
        std::bernoulli_distribution set(density);
        for (int i = 0; i < 61 * 47; ++i) m.bits.push_back(set(random));
        cases.push_back({"traced " + std::to_string(density), *trace(m)});
    }
    for (int k = 0; k < 4; ++k) {
        std::vector<Ring> rings;
        std::uniform_int_distribution<int> at(0, 40), side(1, 30);
        for (int i = 0; i < 300; ++i) rings.push_back(square(at(random), at(random), side(random)));
        cases.push_back({"squares " + std::to_string(k), rings});
    }
    for (int k = 0; k < 4; ++k) {
        std::vector<Ring> rings;
        std::uniform_real_distribution<double> at(-500, 500), radius(1, 200), jitter(0.3, 1);
        std::uniform_int_distribution<int> points(3, 24);
        for (int i = 0; i < 400; ++i) {
            const double cx = at(random), cy = at(random), r = radius(random);
            const int n = points(random);
            Ring ring;
            for (int q = 0; q < n; ++q) {
                const double a = 6.283185307179586 * q / n, s = r * jitter(random);
                ring.push_back({cx + s * std::cos(a), cy + s * std::sin(a)});
            }
            rings.push_back(std::move(ring));
        }
        cases.push_back({"stars " + std::to_string(k), rings});
    }
    {
        std::vector<Ring> rings{square(0, 0, 100), {}, {{5, 5}}, {{6, 6}, {7, 8}}, square(10, 10, 20), square(12, 12, 5)};
        rings.push_back({{std::nan(""), 1}, {40, 1}, {40, 30}, {20, 30}});
        rings.push_back({{50, 50}, {60, std::nan("")}, {60, 60}, {50, 60}});
        cases.push_back({"degenerate", rings});
        rings.push_back({{-1e300, -1e300}, {1e300, -1e300}, {1e300, std::numeric_limits<double>::infinity()}});
        cases.push_back({"infinite", rings});
    }
    for (const auto& [name, rings] : cases) {
        std::uint64_t tests = 0;
        const auto expected = classify_reference::classify(rings, tests);
        auto got = mc::classify_contours(rings, nullptr);
        ASSERT_TRUE(got) << name << ": " << got.error();
        EXPECT_TRUE(same_bits(*got, expected)) << name;
        EXPECT_GT(expected.size(), 1u) << name;
    }
}

TEST(MakerContours, PolygonsShapesInMillimetresAndCancel) {
    Mask empty{16, 16, mc::Mask(256, 0)};
    auto none = mc::polygons(empty.bits, 16, 16, 1, 0.9, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // A lone pixel traces (area 1) but is dropped below 3 square pixels.
    auto lone = mc::polygons(mask_of({"....", ".#..", "....", "...."}).bits, 4, 4, 1, 0.9, nullptr);
    ASSERT_TRUE(lone);
    EXPECT_TRUE(lone->empty());

    Mask full{100, 100, mc::Mask(10000, 1)};
    auto mm = mc::shapes_mm(full.bits, 100, 100, nullptr, 0.5, 0, 0, 3);
    ASSERT_TRUE(mm);
    ASSERT_EQ(mm->size(), 1u);
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const Point& p : (*mm)[0].outer) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    EXPECT_EQ(min_x, -25);
    EXPECT_EQ(max_x, 25);
    EXPECT_EQ(min_y, -25);
    EXPECT_EQ(max_y, 25);
    EXPECT_LT(mc::area((*mm)[0].outer), 0) << "y is flipped in millimetres";
    // The minimum area applies to the simplified ring in pixels: the 2 x 2 block with its corners
    // cut by the midpoints has 3.5 square pixels.
    auto small = mc::shapes_mm(mask_of({"......", ".##...", ".##...", "......"}).bits, 6, 4, nullptr, 1, 0, 0, 3.6);
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->empty());
    auto kept = mc::shapes_mm(mask_of({"......", ".##...", ".##...", "......"}).bits, 6, 4, nullptr, 1, 0, 0, 3.5);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 1u);

    auto flag = std::make_shared<std::atomic<bool>>(true);
    for (auto r : {mc::polygons(full.bits, 100, 100, 1, 1, flag), mc::classify_contours({square(0, 0, 1)}, flag)}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Đã hủy dựng Maker.");
    }
}

common::Json ring_json(const Ring& ring) {
    common::Json out = common::Json::array();
    for (const Point& p : ring) out.push_back({p.x, p.y});
    return out;
}

common::Json regions_json(const std::vector<mc::Region>& regions) {
    common::Json out = common::Json::array();
    for (const auto& r : regions) {
        common::Json holes = common::Json::array();
        for (const Ring& h : r.holes) holes.push_back(ring_json(h));
        out.push_back({{"outer", ring_json(r.outer)}, {"holes", holes}});
    }
    return out;
}

std::string pgm_of(const Mask& m) {
    std::string out = "P5\n" + std::to_string(m.width) + " " + std::to_string(m.height) + "\n255\n";
    for (std::uint8_t b : m.bits) out += static_cast<char>(b ? 255 : 0);
    return out;
}

std::optional<Mask> read_pgm(const std::filesystem::path& path) {
    auto bytes = test_support::read_file(path.string());
    std::string text(bytes.begin(), bytes.end());
    unsigned w = 0, h = 0, maxval = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "P5 %u %u %u%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (text.size() < start + std::size_t{w} * h) return std::nullopt;
    Mask m{w, h, {}};
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) m.bits.push_back(text[start + i] != 0);
    return m;
}

// Random masks, uniform and blobby (blurred noise from ImageMagick, with holes and islands): the
// traced and classified regions must have the pixel counts of the 4-connected components that
// SciPy finds, one region per component; shapely must find every polygon valid after simplifying.
TEST(MakerContours, RegionsMatchConnectedComponentsOfRandomMasks) {
    testing_support::TempDir dir;
    std::vector<Mask> masks;
    std::mt19937 random(17);
    for (double density : {0.2, 0.5, 0.8}) {
        Mask m{53, 41, {}};
        std::bernoulli_distribution set(density);
        for (int i = 0; i < 53 * 41; ++i) m.bits.push_back(set(random));
        masks.push_back(std::move(m));
    }
    for (int seed : {1, 2, 3}) {
        const auto path = dir / ("blobs" + std::to_string(seed) + ".pgm");
        ASSERT_TRUE(test_support::run_capture({"/usr/bin/convert", "-size", "90x70", "xc:", "-seed", std::to_string(seed),
                                               "+noise", "Random", "-channel", "G", "-separate", "+channel", "-blur",
                                               "0x" + std::to_string(1 + seed % 2), "-threshold", "50%", "-depth", "8",
                                               "pgm:" + path.string()}));
        auto m = read_pgm(path);
        ASSERT_TRUE(m) << path;
        masks.push_back(std::move(*m));
    }
    std::vector<std::string> args = {"/usr/bin/python3", VARNOK_SOURCE_DIR "/tests/support/maker_oracle.py", "contours"};
    std::vector<std::size_t> raw_regions;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const Mask& m = masks[i];
        auto rings = mc::trace(m.bits, m.width, m.height, nullptr);
        ASSERT_TRUE(rings);
        auto regions = mc::classify_contours(*rings, nullptr);
        ASSERT_TRUE(regions) << regions.error();
        raw_regions.push_back(regions->size());
        auto smooth = mc::polygons(m.bits, m.width, m.height, 1.05, 0.91, nullptr);
        ASSERT_TRUE(smooth) << smooth.error();
        const std::string stem = (dir / ("mask" + std::to_string(i))).string();
        testing_support::write_file(stem + ".pgm", pgm_of(m));
        testing_support::write_file(stem + "-raw.json", regions_json(*regions).dump());
        testing_support::write_file(stem + "-smooth.json", regions_json(*smooth).dump());
        args.insert(args.end(), {stem + ".pgm", stem + "-raw.json", stem + ".pgm", stem + "-smooth.json"});
    }
    auto out = test_support::run_capture(args);
    ASSERT_TRUE(out) << "the SciPy and shapely oracle did not run";
    const auto answers = common::Json::parse(*out);
    ASSERT_EQ(answers.size(), masks.size() * 2);
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const auto& a = answers[2 * i];
        const auto& b = answers[2 * i + 1];
        ASSERT_GT(a["components"].size(), 3u) << "mask " << i;
        EXPECT_EQ(raw_regions[i], a["components"].size()) << "mask " << i;
        ASSERT_EQ(a["areas"].size(), a["components"].size()) << "mask " << i;
        for (std::size_t k = 0; k < a["areas"].size(); ++k)
            EXPECT_EQ(a["areas"][k].get<double>(), a["components"][k].get<double>()) << "mask " << i << " rank " << k;
        // The traced rings themselves may pass a pixel corner twice (holes touching diagonally), which
        // shapely calls a self-intersection; the simplified and smoothed regions must be clean.
        EXPECT_TRUE(b["invalid"].empty()) << "mask " << i << ": " << b["invalid"].dump();
    }
}

}  // namespace
