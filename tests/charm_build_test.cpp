// A whole charm build: the checks first, one object per glyph in order, the warnings of all
// charms, the running triangle budget, and the plate layout of the keycaps.
#include "charm/charm.hpp"
#include "common/text.hpp"
#include "native_keycap/parallel.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <thread>

namespace {

using common::Json;
using testing_support::charm_input;
using testing_support::charm_parameters;
using testing_support::rectangle;

keycap::Glyph square_glyph(const std::string& name, double side) {
    return {name, {{rectangle(-side / 2, -side / 2, side / 2, side / 2), {}}}};
}

fonts::Result<keycap::Output> run(charm::Input input, bool cancelled = false) {
    auto cancel = std::make_shared<std::atomic<bool>>(cancelled);
    return charm::build(std::move(input), cancel, std::make_shared<solid::ExecutionContext>());
}

TEST(CharmBuild, ChecksComeFirst) {
    charm::Input bad_everything = charm_input(charm_parameters("noi", 14, nullptr), {square_glyph("A", 4)});
    bad_everything.parameters.mode = "both";
    bad_everything.parameters.size = 99;
    fonts::Result<keycap::Output> cancelled = run(bad_everything, true);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), charm::kCancelled) << "a set cancel flag answers before any check";
    fonts::Result<keycap::Output> keycap_first = run(bad_everything);
    ASSERT_FALSE(keycap_first);
    EXPECT_EQ(keycap_first.error(), keycap::kBadSettings);
    bad_everything.parameters.mode = "noi";
    EXPECT_EQ(run(bad_everything).error(), charm::kBadSettings);
}

TEST(CharmBuild, OneObjectPerGlyphInOrderLaidOutOnThePlate) {
    const auto letters = testing_support::font_glyphs("ABC");
    ASSERT_EQ(letters.size(), 3u);
    fonts::Result<keycap::Output> out = run(charm_input(charm_parameters("noi", 14, nullptr), letters));
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->objects.size(), 3u);
    const char* names[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < 3; ++i) {
        const keycap::Object& o = out->objects[i];
        EXPECT_EQ(o.name, names[i]);
        EXPECT_EQ(o.plate, 0u);
        ASSERT_EQ(o.parts.size(), 2u);
        EXPECT_EQ(o.parts[0].name, std::string("Thân ") + names[i]);
        EXPECT_EQ(o.parts[1].name, std::string("Chữ ") + names[i]);
        // Placed by the layout: standing on the bed, inside the plate.
        const keycap::Bounds b = keycap::bounds_of(o.parts);
        EXPECT_NEAR(b.min_z, 0, 1e-5);
        EXPECT_GT(b.min_x, 0);
        EXPECT_LT(b.max_x, 180);
        EXPECT_GT(b.min_y, 0);
        EXPECT_LT(b.max_y, 180);
    }
    EXPECT_EQ(out->parts.size(), 6u);
    EXPECT_EQ(out->measurements.rong, 180);
    EXPECT_NEAR(out->measurements.day, 9, 1e-5) << "8 mm of body and 1 of raised legend";
    EXPECT_TRUE(out->warnings.empty());
}

TEST(CharmBuild, EveryCharmsWarningsInGlyphOrder) {
    // Two letters wider than a small disc and one that fits: the warning stands twice.
    fonts::Result<keycap::Output> out = run(charm_input(charm_parameters("noi", 3, {{"dang", "tron"}, {"lo", {{"d", 0}}}}),
                                                        {square_glyph("A", 12), square_glyph("B", 2), square_glyph("C", 12)}));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->warnings, (std::vector<std::string>{charm::kLegendOverflows, charm::kLegendOverflows}));
}

TEST(CharmBuild, AFailingCharmFailsTheWholeBuild) {
    std::vector<keycap::Glyph> glyphs = {square_glyph("A", 4), square_glyph("B", 4), square_glyph("C", 4),
                                         square_glyph("D", 4), {"E", {}}};
    fonts::Result<keycap::Output> out = run(charm_input(charm_parameters("noi", 14, {{"lo", {{"d", 0}}}}), glyphs));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), charm::kNoLetter);
    // The layout's own refusal ends the build too.
    fonts::Result<keycap::Output> too_wide = run(charm_input(charm_parameters("noi", 14, {{"lo", {{"d", 0}}}}), {square_glyph("W", 190)}));
    ASSERT_FALSE(too_wide);
    EXPECT_EQ(too_wide.error(), keycap::kTooLargeForBed);
}

TEST(CharmBuild, ACancelDuringTheBuildAnswersTheCancelledMessage) {
    // Two dozen charms take a second or more; the cancel lands while one of them is being built,
    // often inside a boolean, as the cancel command does it: the flag, then the context.
    const auto letters = testing_support::font_glyphs("ABCDEFGHIJKLMNOPQRSTUVWX");
    ASSERT_EQ(letters.size(), 24u);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto context = std::make_shared<solid::ExecutionContext>();
    std::optional<fonts::Result<keycap::Output>> result;
    std::thread job([&] { result.emplace(charm::build(charm_input(charm_parameters("noi", 14, nullptr), letters), cancel, context)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    cancel->store(true);
    context->cancel();
    job.join();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), charm::kCancelled);
}

// A star of 100 long tips: its hugging body rounds every tip, some nine thousand triangles a charm.
keycap::Glyph star(char32_t c) {
    keycap::Ring ring;
    for (int i = 0; i < 200; ++i) {
        const double a = std::numbers::pi * i / 100, r = i % 2 ? 20 : 40;
        ring.push_back({std::round(r * std::cos(a) * 1e4) / 1e4, std::round(r * std::sin(a) * 1e4) / 1e4});
    }
    return {common::text::encode(c), {{ring, {}}}};
}

TEST(CharmBuild, TheTriangleBudgetCoversAllCharms) {
    const Json parameters = charm_parameters("noi", 14, {{"lo", {{"d", 0}}}});
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto context = std::make_shared<solid::ExecutionContext>();
    const charm::Input one = charm_input(parameters, {star(0xE000)});
    fonts::Result<charm::Charm> sample = charm::charm(one.glyphs[0], one, cancel, context);
    ASSERT_TRUE(sample) << sample.error();
    std::size_t per_charm = 0;
    for (const keycap::Part& p : sample->parts) per_charm += p.triangles.size() / 9;
    ASSERT_GT(per_charm, 5000u);
    // As many as fit in a million pass; one more fails as soon as it is built.
    const std::size_t fit = charm::kMaxTriangles / per_charm;
    ASSERT_LT(fit + 1, keycap::kMaxGlyphs);
    std::vector<keycap::Glyph> glyphs;
    for (std::size_t i = 0; i < fit; ++i) glyphs.push_back(star(0xE000 + static_cast<char32_t>(i)));
    fonts::Result<keycap::Output> within = run(charm_input(parameters, glyphs));
    ASSERT_TRUE(within) << within.error();
    EXPECT_EQ(within->objects.size(), fit);
    glyphs.push_back(star(0xE000 + static_cast<char32_t>(fit)));
    fonts::Result<keycap::Output> over = run(charm_input(parameters, glyphs));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), charm::kTooManyTriangles);
    // Side by side the budget is the same one, over all threads.
    fonts::Result<keycap::Output> over_side_by_side =
        charm::build(charm_input(parameters, glyphs), cancel, context, native_keycap::on_blocking_pool());
    ASSERT_FALSE(over_side_by_side);
    EXPECT_EQ(over_side_by_side.error(), charm::kTooManyTriangles);
}

}  // namespace

namespace {

// Every float of every part, in order: two builds agree when these bytes do.
std::string bytes_of(const keycap::Output& out) {
    std::string bytes;
    for (const keycap::Part& part : out.parts) {
        bytes += part.name;
        bytes.append(reinterpret_cast<const char*>(part.triangles.data()), part.triangles.size() * sizeof(float));
    }
    return bytes;
}

TEST(CharmBuild, TheSameRequestGivesTheSameBytesEveryTime) {
    // Letters with curves, counters and straight stems, the default hole with its chamfers and an
    // inlaid legend: every boolean a charm makes takes part.
    const auto letters = testing_support::font_glyphs("RG8W");
    ASSERT_EQ(letters.size(), 4u);
    for (const char* mode : {"noi", "kham"}) {
        const charm::Input input = charm_input(charm_parameters(mode, 14, nullptr), letters);
        fonts::Result<keycap::Output> first = run(input);
        ASSERT_TRUE(first) << first.error();
        const std::string expected = bytes_of(*first);
        for (int again = 0; again < 2; ++again) {
            fonts::Result<keycap::Output> next = run(input);
            ASSERT_TRUE(next) << next.error();
            EXPECT_TRUE(bytes_of(*next) == expected) << mode << ", build " << again + 2 << " differs";
        }
    }
}

}  // namespace

namespace {

// A star polygon whose every edge crosses most others: refused as too complex before it is built.
keycap::Glyph tangled(const std::string& name) {
    keycap::Ring ring;
    constexpr int kPoints = 301;
    for (int i = 0; i < kPoints; ++i) {
        const double a = 2 * std::numbers::pi * ((i * 150) % kPoints) / kPoints;
        ring.push_back({std::round(10 * std::cos(a) * 1e4) / 1e4, std::round(10 * std::sin(a) * 1e4) / 1e4});
    }
    return {name, {{ring, {}}}};
}

// Charms built side by side answer what one by one answers, whatever order the threads take them
// in: the same bytes, the warnings in glyph order, the first failure in glyph order.
TEST(CharmBuild, SideBySideAnswersWhatOneByOneAnswers) {
    const charm::ForEach backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = count; i-- > 0;) task(i);
    };
    struct Case {
        const char* what;
        charm::Input input;
        charm::ForEach for_each;
    };
    const Json warned = charm_parameters("noi", 3, {{"dang", "tron"}, {"lo", {{"d", 0}}}});
    const Json plain = charm_parameters("noi", 14, {{"lo", {{"d", 0}}}});
    const std::vector<keycap::Glyph> failing = {square_glyph("A", 4), {"E", {}}, tangled("T")};
    ASSERT_FALSE(run(charm_input(plain, {tangled("T")})));
    const std::vector<Case> cases = {
        {"letters with the default hole, on the pool",
         charm_input(charm_parameters("noi", 14, nullptr), testing_support::font_glyphs("RG8W")),
         native_keycap::on_blocking_pool()},
        {"warnings, taken backwards",
         charm_input(warned, {square_glyph("A", 12), square_glyph("B", 2), square_glyph("C", 12)}), backwards},
        {"two failures, taken backwards", charm_input(plain, failing), backwards},
        {"two failures, on the pool", charm_input(plain, failing), native_keycap::on_blocking_pool()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fonts::Result<keycap::Output> one_by_one = run(c.input);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        fonts::Result<keycap::Output> side_by_side =
            charm::build(c.input, cancel, std::make_shared<solid::ExecutionContext>(), c.for_each);
        ASSERT_EQ(static_cast<bool>(side_by_side), static_cast<bool>(one_by_one));
        if (!one_by_one) {
            EXPECT_EQ(side_by_side.error(), one_by_one.error());
            continue;
        }
        EXPECT_TRUE(keycap::to_json(*side_by_side) == keycap::to_json(*one_by_one));
        EXPECT_EQ(side_by_side->warnings, one_by_one->warnings);
    }
}

// A cancel while the charms are built side by side ends the build with the cancelled message.
TEST(CharmBuild, ACancelReachesEveryThread) {
    const auto letters = testing_support::font_glyphs("ABCDEFGHIJKLMNOPQRSTUVWX");
    ASSERT_EQ(letters.size(), 24u);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto context = std::make_shared<solid::ExecutionContext>();
    std::atomic<int> started{0};
    const charm::ForEach pool = native_keycap::on_blocking_pool();
    // Cancels once a few charms have started, from inside the build, as the cancel command would
    // from another thread.
    const charm::ForEach watched = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
        pool(count, [&](std::size_t i) {
            if (++started == 6) {
                cancel->store(true);
                context->cancel();
            }
            task(i);
        });
    };
    fonts::Result<keycap::Output> result =
        charm::build(charm_input(charm_parameters("noi", 14, nullptr), letters), cancel, context, watched);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), charm::kCancelled);
}

}  // namespace
