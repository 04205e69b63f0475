#include "maker/contours.hpp"

#include "common/json.hpp"
#include "support/maker_trace_reference.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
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
    // Disjoint rings test every larger ring: n (n - 1) / 2 tests.
    auto disjoint = [](std::size_t n) {
        std::vector<Ring> rings;
        for (std::size_t i = 0; i < n; ++i) rings.push_back(square(3.0 * double(i), 0, 1 + double(i) * 1e-4));
        return rings;
    };
    EXPECT_TRUE(mc::classify_contours(disjoint(2000), nullptr));  // 1,999,000 tests
    auto complex = mc::classify_contours(disjoint(2001), nullptr);  // 2,001,000
    ASSERT_FALSE(complex);
    EXPECT_EQ(complex.error(), "MAKER_CONTOUR_COMPLEXITY_LIMIT");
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
