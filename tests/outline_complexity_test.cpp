// Tangled outlines (an uploaded font can hold one ring of tens of thousands of self-crossing
// points) are refused before the keycap and charm builders spend minutes on them, ordinary ones
// of any allowed size pass, and the triangulation itself gives up when its job is cancelled.
#include "charm/charm.hpp"
#include "common/earcut.hpp"
#include "keycap/build.hpp"
#include "keycap/complexity.hpp"
#include "keycap/face.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using keycap::Glyph;
using keycap::Ring;

common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// n points on a circle, visited `step` points apart: step 1 is a plain circle, step near n/2 a
// star whose every edge crosses most of the others.
Ring star_ring(int n, int step, double r = 20) {
    Ring out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>((static_cast<long long>(i) * step) % n) / n;
        out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

Ring square(double x0, double y0, double side) { return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}; }

// Made on first use: every test of the binary runs in a process of its own, and a star of this
// size made at load time would be paid by each of them.
const Glyph& tangled() {
    static const Glyph glyph{"X", {{star_ring(80'000, 39'999), {}}}};
    return glyph;
}

TEST(OutlineComplexity, Figures) {
    struct Case {
        const char* name;
        Glyph glyph;
        std::uint64_t crossings;  // exact below the limit
        bool refused;
    } cases[] = {
        {"square", {"A", {{square(0, 0, 4), {}}}}, 0, false},
        {"figure of eight", {"B", {{{{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {}}}}, 1, false},
        {"two overlapping squares", {"C", {{square(0, 0, 4), {}}, {square(2, 2, 4), {}}}}, 2, false},
        {"a hole crossing its ring", {"D", {{square(0, 0, 4), {square(3, 1, 2)}}}}, 2, false},
        {"closing point repeated", {"E", {{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {}}}}, 0, false},
        {"plain circle of 80,000 points", {"O", {{star_ring(80'000, 1), {}}}}, 0, false},
        {"star of 7 points", {"S", {{star_ring(7, 3), {}}}}, 14, false},
        {"star of 80,000 points", tangled(), keycap::kMaxCrossings + 1, true},
    };
    for (const Case& c : cases) {
        const keycap::OutlineWork work = keycap::measure_outline(c.glyph, flag());
        if (!c.refused) {
            EXPECT_EQ(work.crossings, c.crossings) << c.name;
        }
        EXPECT_EQ(keycap::outline_too_complex(c.glyph, flag(), "cancelled").has_value(), c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(keycap::outline_too_complex(c.glyph, flag(), "cancelled"),
                      std::string(keycap::kOutlineTooComplex) + c.glyph.name)
                << c.name;
        }
    }
    // The plain circle spans few heights per edge; the star nearly all of them.
    EXPECT_LT(keycap::measure_outline({"O", {{star_ring(80'000, 1), {}}}}, flag()).sweep, 1'000'000u);
    EXPECT_GT(keycap::measure_outline(tangled(), flag()).sweep, keycap::kMaxSweepWork);
    // A set cancel flag answers the caller's cancelled sentence.
    EXPECT_EQ(keycap::outline_too_complex({"O", {{star_ring(80'000, 1), {}}}}, flag(true), "cancelled"), "cancelled");
}

TEST(OutlineComplexity, BuildersRefuseATangledGlyphBeforeStarting) {
    keycap::Input keys{{"noi", 1, 180, 4, "#e8784c", "#ffffff"}, {tangled()}};
    auto built = keycap::build(keys, flag());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), std::string(keycap::kOutlineTooComplex) + "X");

    charm::Input charms = testing_support::charm_input(testing_support::charm_parameters("noi", 14, nullptr), {tangled()});
    auto made = charm::build(charms, flag(), std::make_shared<solid::ExecutionContext>());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), std::string(keycap::kOutlineTooComplex) + "X");
}

TEST(OutlineComplexity, TriangulationStopsWhenAsked) {
    const Ring circle = star_ring(20'000, 1);
    std::vector<double> coords;
    for (const keycap::Point& p : circle) coords.insert(coords.end(), {p.x, p.y});
    std::atomic<bool> stop{true};
    EXPECT_FALSE(common::earcut(coords, {}, &stop));
    EXPECT_FALSE(common::earcut_keeping_edge_points(coords, {}, &stop));
    stop = false;
    auto triangles = common::earcut(coords, {}, &stop);
    ASSERT_TRUE(triangles);
    EXPECT_EQ(triangles->size(), 3u * (circle.size() - 2));

    keycap::Triangles out;
    const common::CancelFlag cancelled = flag(true);
    EXPECT_EQ(keycap::cap(out, circle, {}, 0, true, cancelled.get()), std::string(keycap::kCancelled));
    EXPECT_TRUE(out.empty());
}

}  // namespace
