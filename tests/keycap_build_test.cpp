#include "keycap/body.hpp"
#include "keycap/build.hpp"

#include "common/trig.hpp"
#include "fonts/outlines.hpp"
#include "common/text.hpp"
#include "native_keycap/parallel.hpp"
#include "support/mesh_check.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using keycap::Glyph;
using keycap::Input;
using keycap::Region;
using keycap::Ring;

common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// A circle of n points, counter-clockwise unless asked otherwise.
Ring circle(double r, int n, double cx = 0, double cy = 0, bool clockwise = false) {
    Ring out;
    for (int k = 0; k < n; ++k) {
        double a = 2 * std::numbers::pi * k / n;
        out.push_back({cx + r * common::cos(a), cy + (clockwise ? -1 : 1) * r * common::sin(a)});
    }
    return out;
}

Ring rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// An "O": one region with one hole (given clockwise-first on purpose: the builder orients rings).
const Glyph kRing{"O", {{circle(6, 40, 0, 0, true), {circle(4, 24)}}}};
// A ring with a dot in its hole: the dot is a region of its own, an island inside the hole.
const Glyph kRingAndDot{"ʘ", {{circle(6, 40), {circle(4, 24)}}, {circle(2, 16), {}}}};
// Three levels: a ring in the hole of a ring, and a dot in the hole of the inner ring.
const Glyph kNested{"◎", {{circle(8, 48), {circle(6.5, 40)}}, {circle(5, 36), {circle(3.5, 28)}}, {circle(2, 16), {}}}};
// Two separate regions, the way "i" has a stem and a dot.
const Glyph kTwoParts{"i", {{rect(-1, -6, 1, 3), {}}, {rect(-1, 4.5, 1, 6.5), {}}}};
// Wider than the top face (19.2 mm across).
const Glyph kWide{"W", {{rect(-10, -2, 10, 2), {}}}};

Input input(std::vector<Glyph> glyphs, const std::string& mode, double height = 1, double bed = 180) {
    return {{mode, height, bed, 4, "#e8784c", "#ffffff"}, std::move(glyphs)};
}

std::vector<Glyph> font_glyphs(const std::string& text, double size) {
    auto font = test_support::read_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
    auto glyphs = fonts::outlines(font, text, size, flag());
    EXPECT_TRUE(glyphs.ok()) << (glyphs.ok() ? "" : glyphs.error());
    return glyphs.ok() ? *glyphs : std::vector<Glyph>{};
}

std::size_t triangles(const keycap::Part& p) { return p.triangles.size() / 9; }

// Every part of every fixture is a closed surface of its own, and the keys have their sizes.
TEST(KeycapBuild, EveryBodyAndLegendIsClosed) {
    struct Fixture {
        std::string name;
        Input input;
        double day;
    };
    const std::vector<Fixture> fixtures = {
        {"plain raised", input({{"A", {}}}, "noi"), 6},
        {"plain inlaid", input({{"A", {}}}, "kham"), 6},
        {"raised ring", input({kRing}, "noi", 1), 7},
        {"inlaid ring", input({kRing}, "kham", 1), 6},
        {"raised ring with a dot", input({kRingAndDot}, "noi", 0.5), 6.5},
        {"inlaid ring with a dot", input({kRingAndDot}, "kham", 3), 6},
        {"inlaid three levels of nesting", input({kNested}, "kham", 1.2), 6},
        {"raised three levels of nesting", input({kNested}, "noi", 3), 9},
        {"two regions", input({kTwoParts}, "kham", 0.2), 6},
        {"raised overhanging legend", input({kWide}, "noi", 2), 8},
        {"raised Vietnamese letters", input(font_glyphs("ỆữỞặđƯ", 11), "noi", 1.5), 7.5},
        {"inlaid Vietnamese letters", input(font_glyphs("ỆữỞặđƯ", 11), "kham", 1), 6},
        {"inlaid symbols", input(font_glyphs("@%&8®", 10), "kham", 5), 6},
    };
    for (const Fixture& f : fixtures) {
        ASSERT_FALSE(f.input.glyphs.empty()) << f.name;
        auto out = keycap::build(f.input, flag());
        ASSERT_TRUE(out) << f.name << ": " << out.error();
        EXPECT_FLOAT_EQ(static_cast<float>(out->measurements.day), static_cast<float>(f.day)) << f.name;
        for (const keycap::Object& o : out->objects) {
            const bool has_legend = !f.input.glyphs[&o - out->objects.data()].regions.empty();
            ASSERT_EQ(o.parts.size(), has_legend ? 2u : 1u) << f.name << " " << o.name;
            EXPECT_EQ(o.parts[0].name, "Thân " + o.name);
            EXPECT_EQ(o.parts[0].color, "#e8784c");
            auto body = test_support::expect_closed(o.parts[0].triangles, f.name + ": body of " + o.name);
            EXPECT_NEAR(test_support::slicer_number(body, "size_x"), 21.2, 1e-4) << f.name;
            EXPECT_NEAR(test_support::slicer_number(body, "size_z"), 6, 1e-4) << f.name;
            if (!has_legend) {
                EXPECT_EQ(triangles(o.parts[0]), 1580u) << f.name << ": the body alone";
                continue;
            }
            EXPECT_EQ(o.parts[1].name, "Chữ " + o.name);
            EXPECT_EQ(o.parts[1].color, "#ffffff");
            const int shells = static_cast<int>(f.input.glyphs[&o - out->objects.data()].regions.size());
            auto legend = test_support::expect_closed(o.parts[1].triangles, f.name + ": legend of " + o.name, shells);
            const double depth = f.input.parameters.mode == "kham" ? std::min(1.2, f.input.parameters.height)
                                                                    : f.input.parameters.height;
            EXPECT_NEAR(test_support::slicer_number(legend, "size_z"), depth, 1e-4) << f.name;
            EXPECT_NEAR(test_support::slicer_number(legend, "max_z"), f.day, 1e-4) << f.name;
        }
    }
}

TEST(KeycapBuild, ManyPlates) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@";  // 37 keys: two plates of 36
    for (const char* mode : {"noi", "kham"}) {
        const std::vector<Glyph> glyphs = font_glyphs(text, 12);
        ASSERT_EQ(glyphs.size(), 37u);
        int regions = 0;
        for (const Glyph& g : glyphs) regions += static_cast<int>(g.regions.size());
        auto out = keycap::build(input(glyphs, mode), flag());
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->objects[35].plate, 0u);
        EXPECT_EQ(out->objects[36].plate, 1u);
        EXPECT_EQ(out->measurements.rong, 180);
        EXPECT_TRUE(out->warnings.empty());
        std::vector<float> bodies, legends;
        for (const keycap::Object& o : out->objects) {
            bodies.insert(bodies.end(), o.parts[0].triangles.begin(), o.parts[0].triangles.end());
            legends.insert(legends.end(), o.parts[1].triangles.begin(), o.parts[1].triangles.end());
        }
        // Side by side on their plates, none touching: one closed shell per key, per legend region.
        test_support::expect_closed(bodies, std::string(mode) + ": all bodies", 37);
        test_support::expect_closed(legends, std::string(mode) + ": all legends", regions);
    }
}

TEST(KeycapBuild, InlaidRingHasItsFacesInOrder) {
    auto shell = keycap::body_shell();
    ASSERT_TRUE(shell);
    const Ring top = keycap::top_outline();
    auto parts = keycap::key(kRing, input({}, "kham", 2).parameters, *shell, top);
    ASSERT_TRUE(parts) << parts.error();
    ASSERT_EQ(parts->size(), 2u);
    const std::size_t outer = 40, hole = 24;
    // Shell, top face with the letter's outline as its hole, the island in the letter's hole,
    // the pocket's two wall bands and its floor with a hole.
    EXPECT_EQ(triangles((*parts)[0]), 1530 + (52 + outer) + (hole - 2) + 2 * (outer + hole) + (outer + hole));
    // The shell comes first, unchanged.
    for (std::size_t i = 0; i < shell->size(); ++i) ASSERT_EQ((*parts)[0].triangles[i], static_cast<float>((*shell)[i]));
    // The legend: the same rings from 4.8 (pockets never deeper than 1.2) to the top face.
    EXPECT_EQ(triangles((*parts)[1]), 2 * (outer + hole) + 2 * (outer + hole));
    keycap::Bounds b = keycap::bounds_of({(*parts)[1]});
    EXPECT_FLOAT_EQ(static_cast<float>(b.min_z), 4.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(b.max_z), 6.0f);
}

TEST(KeycapBuild, IslandsAreCutOnlyByTheRegionsDirectlyInsideThem) {
    auto shell = keycap::body_shell();
    ASSERT_TRUE(shell);
    const keycap::Parameters kham = input({}, "kham", 1).parameters;
    auto count = [](const Glyph& g, const keycap::Parameters& p, const keycap::Triangles& s) {
        auto parts = keycap::key(g, p, s, keycap::top_outline());
        EXPECT_TRUE(parts) << parts.error();
        return parts ? triangles((*parts)[0]) : 0;
    };
    // Ring (40, hole 24) and dot (16): the top face has only the ring as its hole, the ring's
    // island has the dot as its hole, and the dot has its own pocket.
    EXPECT_EQ(count(kRingAndDot, kham, *shell),
              1530 + (52 + 40) + (24 + 16) + (2 * (40 + 24) + (40 + 24)) + (2 * 16 + (16 - 2)));
    // Three levels: each island holds exactly the next ring in.
    EXPECT_EQ(count(kNested, kham, *shell), 1530 + (52 + 48) + (40 + 36) + (28 + 16) +
                                                (2 * (48 + 40) + (48 + 40)) + (2 * (36 + 28) + (36 + 28)) +
                                                (2 * 16 + (16 - 2)));
}

TEST(KeycapBuild, PlainKeysAndLegendHeights) {
    auto raised = keycap::build(input({{"A", {}}, kRing}, "noi", 3), flag());
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->measurements.day, 9);
    ASSERT_EQ(raised->objects[0].parts.size(), 1u);
    EXPECT_EQ(raised->objects[0].name, "A");
    EXPECT_EQ(raised->objects[0].parts[0].name, "Thân A");
    EXPECT_EQ(raised->parts.size(), 3u);
    auto inlaid = keycap::build(input({kRing}, "kham", 3), flag());
    ASSERT_TRUE(inlaid);
    EXPECT_EQ(inlaid->measurements.day, 6);
    EXPECT_FLOAT_EQ(static_cast<float>(keycap::bounds_of({inlaid->objects[0].parts[1]}).min_z), 4.8f);
}

TEST(KeycapBuild, AnInlaidLegendWiderThanTheTopFaceIsRefused) {
    auto out = keycap::build(input({kRing, kWide}, "kham"), flag());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "Ký tự khảm vượt quá mặt trên Keycap: W");
    // A point on the edge of the top face is not inside it either.
    Glyph edge{"E", {{{{9.6, 0}, {0, 1}, {0, -1}}, {}}}};
    auto touching = keycap::build(input({edge}, "kham"), flag());
    ASSERT_FALSE(touching);
    EXPECT_EQ(touching.error(), "Ký tự khảm vượt quá mặt trên Keycap: E");
}

TEST(KeycapBuild, CancelValidationAndFaceErrorsEndTheBuild) {
    auto cancelled = keycap::build(input({{"A", {}}}, "Noi"), flag(true));
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Đã huỷ dựng Keycap.");
    auto invalid = keycap::build(input({{"A", {}}}, "Noi"), flag());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Thông số Keycap không hợp lệ.");
    Glyph flat{"F", {{{{0, 0}, {1, 1}, {2, 2}}, {}}}};  // a legend face of no area
    auto empty = keycap::build(input({flat}, "noi"), flag());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Mặt ký tự trống.");
}

// 199 keys make 1,000,000 triangles exactly; one more key goes past the limit, one by one and
// side by side alike.
TEST(KeycapBuild, TriangleLimitCountsOverTheWholeBuild) {
    // One inlaid key of 59 square regions, each with 414 tiny triangular holes, makes
    // 1580 + 28 * 59 * (1 + 414) triangles; 198 plain keys add 1580 each.
    Glyph dense{"D", {}};
    for (int r = 0; r < 59; ++r) {
        const double x0 = -7.2 + (r % 8) * 1.8, y0 = -7.2 + (r / 8) * 1.8;
        Region region{rect(x0, y0, x0 + 1.6, y0 + 1.6), {}};
        for (int h = 0; h < 414; ++h) {
            const double hx = x0 + 0.05 + (h % 21) * 0.072, hy = y0 + 0.05 + (h / 21) * 0.072;
            region.holes.push_back({{hx, hy}, {hx + 0.03, hy + 0.04}, {hx + 0.04, hy}});
        }
        dense.regions.push_back(std::move(region));
    }
    std::vector<Glyph> glyphs{dense};
    for (char32_t c = 0xE000; glyphs.size() < 199; ++c) glyphs.push_back({common::text::encode(c), {}});
    std::vector<Glyph> one_more = glyphs;
    one_more.push_back({"~", {}});
    // The dense key last: the threads cross the budget only with it, after the plain keys.
    std::vector<Glyph> dense_last(one_more.begin() + 1, one_more.end());
    dense_last.push_back(dense);
    for (const bool side_by_side : {false, true}) {
        SCOPED_TRACE(side_by_side ? "side by side" : "one by one");
        const keycap::ForEach for_each = side_by_side ? native_keycap::on_blocking_pool() : keycap::ForEach{};
        auto exact = keycap::build(input(glyphs, "kham", 1, 400), flag(), for_each);
        ASSERT_TRUE(exact) << exact.error();
        std::size_t total = 0;
        for (const keycap::Part& p : exact->parts) total += triangles(p);
        EXPECT_EQ(total, 1'000'000u);
        for (const auto& over_input : {one_more, dense_last}) {
            auto over = keycap::build(input(over_input, "kham", 1, 400), flag(), for_each);
            ASSERT_FALSE(over);
            EXPECT_EQ(over.error(), "Keycap vượt một triệu tam giác.");
        }
    }
}

// A star of 301 points whose edges cross each other tens of thousands of times: refused before
// it is built, with its character in the message.
Glyph tangled(const std::string& name) {
    Ring ring;
    constexpr int kPoints = 301;
    for (int i = 0; i < kPoints; ++i) {
        const double a = 2 * std::numbers::pi * ((i * 150) % kPoints) / kPoints;
        ring.push_back({std::round(10 * common::cos(a) * 1e4) / 1e4, std::round(10 * common::sin(a) * 1e4) / 1e4});
    }
    return {name, {{ring, {}}}};
}

// Keys built side by side answer what one by one answers, whatever order the threads take them
// in: the same bytes, and the first failure in glyph order.
TEST(KeycapBuild, SideBySideAnswersWhatOneByOneAnswers) {
    const keycap::ForEach backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = count; i-- > 0;) task(i);
    };
    const keycap::ForEach pool = native_keycap::on_blocking_pool();
    const Glyph flat{"F", {{{{0, 0}, {1, 1}, {2, 2}}, {}}}};  // a legend face of no area
    const std::vector<Glyph> letters = font_glyphs("ỆữỞặđƯAB0@%&8®", 10);
    ASSERT_EQ(letters.size(), 14u);
    std::vector<Glyph> failing = letters;
    failing.insert(failing.begin() + 3, flat);
    failing.insert(failing.begin() + 9, tangled("T"));
    struct Case {
        const char* what;
        Input input;
        keycap::ForEach for_each;
        const char* failure;  // nullptr: built
    };
    const std::vector<Case> cases = {
        {"raised letters, on the pool", input(letters, "noi", 1.5), pool, nullptr},
        {"inlaid letters, on the pool", input(letters, "kham", 1), pool, nullptr},
        {"rings and dots, taken backwards", input({kRing, kRingAndDot, kNested, kTwoParts, {"A", {}}}, "kham"),
         backwards, nullptr},
        {"two failures, taken backwards", input(failing, "noi"), backwards, "Mặt ký tự trống."},
        {"two failures, on the pool", input(failing, "noi"), pool, "Mặt ký tự trống."},
        {"the second failure alone, on the pool", input({letters[0], tangled("T"), letters[1]}, "noi"), pool,
         "Đường bao ký tự quá phức tạp: T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fonts::Result<keycap::Output> one_by_one = keycap::build(c.input, flag());
        fonts::Result<keycap::Output> side_by_side = keycap::build(c.input, flag(), c.for_each);
        ASSERT_EQ(static_cast<bool>(one_by_one), c.failure == nullptr);
        ASSERT_EQ(static_cast<bool>(side_by_side), c.failure == nullptr);
        if (c.failure) {
            EXPECT_EQ(one_by_one.error(), c.failure);
            EXPECT_EQ(side_by_side.error(), c.failure);
            continue;
        }
        EXPECT_EQ(side_by_side->objects.size(), c.input.glyphs.size());
        EXPECT_TRUE(keycap::to_json(*side_by_side) == keycap::to_json(*one_by_one));
    }
}

// A cancel while the keys are built side by side ends the build with the cancelled message.
TEST(KeycapBuild, ACancelReachesEveryThread) {
    const std::vector<Glyph> letters = font_glyphs("ABCDEFGHIJKLMNOPQRSTUVWX", 10);
    ASSERT_EQ(letters.size(), 24u);
    auto cancel = flag();
    std::atomic<int> started{0};
    const keycap::ForEach pool = native_keycap::on_blocking_pool();
    // Cancels once a few keys have started, from inside the build, as the cancel command would
    // from another thread.
    const keycap::ForEach watched = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
        pool(count, [&](std::size_t i) {
            if (++started == 6) cancel->store(true);
            task(i);
        });
    };
    auto result = keycap::build(input(letters, "kham"), cancel, watched);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), keycap::kCancelled);
}

}  // namespace
