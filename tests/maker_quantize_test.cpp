/*
 * Checks the reduction of an RGBA picture to a small palette and one label per pixel, where -1
 * marks a transparent pixel. The whole-picture tests paint a small image in memory, pass it
 * through a helper with default settings, and hold successful results to a shared set of rules as
 * well as to expected colours and counts. The merge, majority and despeckle steps are also driven
 * directly with hand-written labels, so that their tie and order rules show on their own. The Lab
 * conversion is compared with scikit-image through a Python script, so that test needs both
 * installed.
 */
#include "maker/quantize.hpp"

#include "common/json.hpp"
#include "common/sha256.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using maker::quantize::Color;
using Labels = std::vector<std::int16_t>;

// Rows follow each other from y 0 with four bytes a pixel, so pixel (x, y) starts at byte (y *
// width + x) * 4: in a picture 8 wide, (3, 4) is pixel 35 and starts at byte 140. Callers of `set`
// must keep x and y inside the picture.
struct Picture {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
};

Picture filled(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    Picture p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p.set(x, y, r, g, b, a);
    return p;
}

// The tests fill this by position, so the field order is part of their cases: {2, 0, 0, 40} is k
// 2, no denoise, no smoothing and a min_area of 40.
struct Settings {
    std::uint64_t k = 4, denoise = 1, smooth = 3;
    double min_area = 5;
};

maker::Result<maker::quantize::Quantized> run(const Picture& p, Settings s = {}, const common::CancelFlag& cancel = nullptr) {
    return maker::quantize::quantize(p.rgba, p.width, p.height, s.k, s.denoise, s.smooth, s.min_area, cancel);
}

// A picture with soft gradients, a few shapes and noise, like a small photograph.
Picture photo_like(std::uint32_t w, std::uint32_t h, unsigned seed) {
    // The seed fixes the picture for one standard library only, since the standard leaves the
    // algorithm of `uniform_int_distribution` open. Tests should rest on properties of the result,
    // not on exact pixels of this picture.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    Picture p = filled(w, h, 0, 0, 0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            int r = static_cast<int>(40 + 150 * x / w), g = static_cast<int>(60 + 120 * y / h), b = 120;
            const double dx = x - w * 0.4, dy = y - h * 0.5;
            // The disc is centred 40% across with a radius of a fifth of the width, so it ends at
            // 60% and doesn't meet the dark block that begins past 70%.
            if (dx * dx + dy * dy < (w * 0.2) * (w * 0.2)) r = 230, g = 200, b = 40;
            if (x > w * 0.7 && y > h * 0.6) r = 20, g = 20, b = 30;
            auto c = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + noise(random), 0, 255)); };
            p.set(x, y, c(r), c(g), c(b));
        }
    return p;
}

// Rules for a successful result: a label is -1 exactly where alpha is below 128, other labels
// index the palette, and each entry is used, counts its own pixels and has the hex text of its
// colour. A fatal assertion in here leaves only this helper; the calling test goes on.
void expect_invariants(const maker::quantize::Quantized& q, const Picture& p) {
    std::vector<std::uint64_t> counts(q.palette.size(), 0);
    for (std::size_t i = 0; i < q.labels.size(); ++i) {
        const bool transparent = p.rgba[i * 4 + 3] < 128;
        ASSERT_EQ(q.labels[i] == -1, transparent) << "pixel " << i;
        if (!transparent) {
            // An opaque pixel with a negative label other than -1 gets past the check above; the
            // cast turns it into a huge number, which fails here.
            ASSERT_LT(static_cast<std::size_t>(q.labels[i]), q.palette.size());
            ++counts[static_cast<std::size_t>(q.labels[i])];
        }
    }
    for (std::size_t i = 0; i < q.palette.size(); ++i) {
        EXPECT_GE(q.palette[i].n, 1u);
        EXPECT_EQ(q.palette[i].n, counts[i]) << "entry " << i;
        EXPECT_EQ(q.palette[i].hex, maker::quantize::hex_of(q.palette[i].r, q.palette[i].g, q.palette[i].b));
    }
}

TEST(MakerQuantize, TwoColourPictureGivesTwoEntriesWithExactCounts) {
    Picture p = filled(40, 30, 20, 40, 220);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 17; ++x) p.set(x, y, 200, 30, 30);
    // k is an upper bound: asking for 16 colours of a two-colour picture still gives two.
    for (std::uint64_t k : {2u, 4u, 16u}) {
        auto q = run(p, {k, 1, 3, 5});
        ASSERT_TRUE(q) << q.error();
        expect_invariants(*q, p);
        ASSERT_EQ(q->palette.size(), 2u) << "k " << k;
        // The order of the entries is not assumed; red is found by its colour.
        const std::size_t red = q->palette[0].r == 200 ? 0 : 1, blue = 1 - red;
        EXPECT_EQ(q->palette[red].hex, "#c81e1e");
        // 17 red columns of 30 rows are 510 pixels and the other 23 columns 690. The straight edge
        // between them has to come through the median and majority passes unmoved for these counts
        // to hold.
        EXPECT_EQ(q->palette[red].n, 17u * 30);
        EXPECT_EQ(q->palette[blue].hex, "#1428dc");
        EXPECT_EQ(q->palette[blue].n, 23u * 30);
        // Blue holds more of the border (76 pixels against 64).
        EXPECT_EQ(q->background, static_cast<std::int16_t>(blue));
        EXPECT_FALSE(q->transparent);
    }
}

TEST(MakerQuantize, SameInputTwiceGivesTheSameLabelsAndPalette) {
    const Picture p = photo_like(160, 120, 3);
    auto digest = [](const maker::quantize::Quantized& q) {
        // Two bytes for each 16-bit label. Hashing them turns the 19200 labels into a short text,
        // so a mismatch prints two digests with their palettes.
        std::string bytes(reinterpret_cast<const char*>(q.labels.data()), q.labels.size() * 2);
        return common::sha256_hex(bytes) + common::dump_compact(maker::quantize::to_json(q.palette));
    };
    auto a = run(p), b = run(p);
    ASSERT_TRUE(a && b);
    expect_invariants(*a, p);
    EXPECT_EQ(digest(*a), digest(*b));
    EXPECT_GE(a->palette.size(), 3u);
    // The default k is 4, and neither gradients nor noise may push the palette past it.
    EXPECT_LE(a->palette.size(), 4u);
}

TEST(MakerQuantize, PictureEdgeCases) {
    struct Case {
        const char* name;
        Picture picture;
        Settings settings;
        std::size_t palette;
        std::int16_t background;
        bool transparent;
    };
    Picture one_pixel = filled(8, 8, 0, 0, 0, 0);
    one_pixel.set(3, 4, 10, 200, 90);
    Picture half = filled(10, 10, 90, 90, 90);
    for (std::uint32_t x = 0; x < 10; ++x) half.set(x, 0, 255, 255, 255, 127);  // just below the threshold
    Picture inner_speck = filled(8, 8, 250, 250, 250);
    inner_speck.set(3, 3, 0, 0, 0);
    Picture big_speck = filled(40, 40, 250, 250, 250);
    big_speck.set(10, 10, 0, 0, 0);
    big_speck.set(11, 10, 0, 0, 0);
    Picture corner_speck = filled(8, 8, 250, 250, 250);
    corner_speck.set(0, 0, 0, 0, 0);
    // The speck rows switch on at most one pass each, so a row shows what that pass does alone. In
    // the alpha 127 row only 10 of the 36 border pixels are transparent, yet the background is
    // already -1.
    const std::vector<Case> cases = {
        {"one colour", filled(12, 9, 5, 6, 7), {}, 1, 0, false},
        {"one opaque pixel", one_pixel, {}, 1, -1, true},
        {"alpha 127 is transparent", half, {}, 1, -1, true},
        {"denoise 0 keeps an inner speck", inner_speck, {2, 0, 0, 0}, 2, 0, false},
        {"the median removes an inner speck", inner_speck, {2, 1, 0, 0}, 1, 0, false},
        {"the median leaves the border alone", corner_speck, {2, 1, 0, 0}, 2, 0, false},
        {"majority removes the inner speck", inner_speck, {2, 0, 1, 0}, 1, 0, false},
        // 40 x 40 at minA 40: specks below 3 pixels go.
        {"despeckle removes a small speck", big_speck, {2, 0, 0, 40}, 1, 0, false},
        {"minA too small for despeckle", big_speck, {2, 0, 0, 20}, 2, 0, false},
    };
    for (const Case& c : cases) {
        auto q = run(c.picture, c.settings);
        ASSERT_TRUE(q) << c.name << ": " << q.error();
        expect_invariants(*q, c.picture);
        EXPECT_EQ(q->palette.size(), c.palette) << c.name;
        EXPECT_EQ(q->background, c.background) << c.name;
        EXPECT_EQ(q->transparent, c.transparent) << c.name;
    }
    // The median looks at colour only: the transparent black around a lone pixel wins it.
    auto denoised = run(one_pixel);
    ASSERT_TRUE(denoised);
    EXPECT_EQ(denoised->palette[0].hex, "#000000");
    // Without the median the lone pixel keeps its colour. Smoothing and despeckling have no other
    // label to give it, as transparent neighbours don't count.
    auto one = run(one_pixel, {4, 0, 3, 5});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->palette[0].n, 1u);
    EXPECT_EQ(one->palette[0].hex, "#0ac85a");
}

TEST(MakerQuantize, FailuresAreTheirTexts) {
    auto empty = run(filled(8, 8, 1, 2, 3, 0));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "EMPTY_IMAGE");
    // Raised before the call, so the run has to notice the flag itself and answer with the cancel
    // text instead of a result.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    auto cancelled = run(photo_like(64, 64, 1), {}, flag);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Đã hủy dựng Maker.");
}

TEST(MakerQuantize, MergeJoinsNearColoursByWeightedMean) {
    auto color = [](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint64_t n) {
        return Color{r, g, b, n, maker::quantize::hex_of(r, g, b)};
    };
    struct Case {
        const char* name;
        // The counts matter as much as the colours: they decide which entry is visited first and
        // weigh the mean.
        std::vector<Color> palette;
        Labels labels;
        std::vector<std::string> hex;
        std::vector<std::uint64_t> n;
        // The labels renumbered for the merged palette; -1 passes through.
        Labels expected;
    };
    // The near pair by hand: red (3 * 10 + 12) / 4 = 10.5, green 10.25 and blue 9.75 become 11, 10
    // and 10, so a half rounds up. Likewise (50 + 3 * 52) / 4 = 51.5 becomes 52, hex 34. In the
    // rows that differ in red alone, a gap of 2 joins and a gap of 3 doesn't.
    const std::vector<Case> cases = {
        {"near pair", {color(10, 10, 10, 3), color(12, 11, 9, 1), color(100, 0, 0, 2)}, {0, 0, 0, 1, 2, 2, -1},
         {"#0b0a0a", "#640000"}, {4, 2}, {0, 0, 0, 0, 1, 1, -1}},
        {"three apart", {color(10, 10, 10, 1), color(13, 10, 10, 1), color(16, 10, 10, 1)}, {0, 1, 2},
         {"#0a0a0a", "#0d0a0a", "#100a0a"}, {1, 1, 1}, {0, 1, 2}},
        // The larger entry is kept first; the smaller joins it although it comes first in the palette.
        {"larger kept first", {color(50, 50, 50, 1), color(52, 52, 52, 3)}, {0, 1, 1, 1}, {"#343434"}, {4}, {0, 0, 0, 0}},
        // Each visited entry joins the first kept one it is near, judged by the kept entry's own colour.
        {"joins the first kept", {color(0, 0, 0, 5), color(4, 0, 0, 4), color(2, 0, 0, 1)}, {0, 1, 2},
         {"#000000", "#040000"}, {6, 4}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // `merge` rewrites palette and labels in place and together; a label left with its old
        // number could point at another colour.
        auto palette = c.palette;
        auto labels = c.labels;
        maker::quantize::merge(labels, palette);
        ASSERT_EQ(palette.size(), c.hex.size()) << c.name;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            EXPECT_EQ(palette[i].hex, c.hex[i]) << c.name << " entry " << i;
            EXPECT_EQ(palette[i].n, c.n[i]) << c.name << " entry " << i;
        }
        EXPECT_EQ(labels, c.expected) << c.name;
    }
}

TEST(MakerQuantize, MajorityAndDespecklePasses) {
    struct Case {
        const char* name;
        bool despeckle;
        std::uint32_t width, height;
        Labels in;
        // Read by majority only, as `minimum` is by despeckle only; a row's other value has no
        // effect.
        std::size_t palette;
        // A component is small when it has fewer pixels than this, and one of exactly this size
        // stays: with 2, only the middle pixel of {1, 1, 2, 0, 0} moves.
        std::uint64_t minimum;
        Labels out;
    };
    // In the transparent majority row the two 0 pixels outvote the single 1, however many -1
    // pixels lie around it. In {1, 2, 0} the first pixel can only take 2, the middle one ties
    // between 1 and 0 and takes the 1 met first, and the last takes 2, giving {2, 1, 2}.
    const std::vector<Case> cases = {
        {"majority: a lone pixel joins its neighbours", false, 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 2, 0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Each pixel's own label wins a tie; -1 is never counted and stays.
        {"majority: ties keep the pixel's label", false, 4, 2, {0, 0, 1, 1, 0, 0, 1, 1}, 2, 0, {0, 0, 1, 1, 0, 0, 1, 1}},
        {"majority: transparent pixels", false, 3, 3, {-1, -1, -1, -1, 1, -1, 0, 0, -1}, 2, 0, {-1, -1, -1, -1, 0, -1, 0, 0, -1}},
        // The clipped corner window: three of label 1 against one 0.
        {"majority: the window is clipped at the border", false, 2, 2, {0, 1, 1, 1}, 2, 0, {1, 1, 1, 1}},
        {"despeckle: a two-pixel speck takes the surrounding label", true, 4, 4,
         {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A speck between two labels with equal tallies takes the one met first in raster order.
        {"despeckle: ties go to the first label met", true, 5, 1, {1, 1, 2, 0, 0}, 3, 2, {1, 1, 1, 0, 0}},
        {"despeckle: ties go to the first label met, not the lowest", true, 5, 1, {0, 0, 2, 1, 1}, 3, 2, {0, 0, 0, 1, 1}},
        {"despeckle: the most touching label wins", true, 3, 3, {0, 1, 1, 0, 2, 1, 1, 1, 1}, 3, 2, {0, 1, 1, 0, 1, 1, 1, 1, 1}},
        // Every small component is decided: a row of single pixels all take a neighbour.
        {"despeckle: every small component moves", true, 3, 1, {1, 2, 0}, 3, 2, {2, 1, 2}},
        {"despeckle: transparent components keep -1", true, 3, 3, {0, 0, 0, 0, -1, 0, 0, 0, 0}, 1, 5, {0, 0, 0, 0, -1, 0, 0, 0, 0}},
        // Decisions read the labels at the start of the pass: two touching specks swap places.
        {"despeckle: decisions read the pass's input", true, 2, 1, {0, 1}, 2, 2, {1, 0}},
    };
    for (const Case& c : cases) {
        Labels labels = c.in;
        auto r = c.despeckle ? maker::quantize::despeckle(labels, c.width, c.height, c.minimum, nullptr)
                             : maker::quantize::majority(labels, c.width, c.height, c.palette, nullptr);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(labels, c.out) << c.name;
    }
}

// The Lab conversion against scikit-image over ramps of every channel and a spread of colours.
TEST(MakerQuantize, LabAgreesWithScikitImage) {
    // Five colours for each of 256 values make 1280. In the last series red falls as green rises,
    // and because 7 is odd, blue takes each value from 0 to 255 once.
    std::vector<std::array<int, 3>> colours;
    for (int v = 0; v < 256; ++v) {
        colours.push_back({v, v, v});
        colours.push_back({v, 0, 0});
        colours.push_back({0, v, 0});
        colours.push_back({0, 0, v});
        colours.push_back({255 - v, v, (v * 7) % 256});
    }
    common::Json input = common::Json::array();
    for (auto& c : colours) input.push_back({c[0], c[1], c[2]});
    // Has to stay alive until the script has run, since the script reads the colours from this
    // directory.
    testing_support::TempDir dir;
    testing_support::write_file(dir / "colours.json", input.dump());
    // The script's output is parsed as JSON and matched by position: entry i must belong to colour
    // i and hold L, a and b in that order.
    auto out = test_support::run_capture(
        {"/usr/bin/python3", VARNOK_SOURCE_DIR "/tests/support/maker_oracle.py", "lab", (dir / "colours.json").string()});
    ASSERT_TRUE(out) << "the scikit-image oracle did not run";
    const common::Json reference = common::Json::parse(*out);
    ASSERT_EQ(reference.size(), colours.size());
    double worst = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto& c = colours[i];
        const auto lab = maker::quantize::lab_of(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                                 static_cast<std::uint8_t>(c[2]));
        const double ours[3] = {lab.L, lab.a, lab.b};
        for (int j = 0; j < 3; ++j) {
            const double d = std::abs(ours[j] - reference[i][j].get<double>());
            worst = std::max(worst, d);
            // Not fatal, so one run reports each channel outside the tolerance.
            EXPECT_LE(d, 0.05) << "colour " << c[0] << "," << c[1] << "," << c[2] << " channel " << j;
        }
    }
    // Goes into the GoogleTest report, which shows how much of the 0.05 tolerance is used up even
    // when the test passes.
    RecordProperty("worst_lab_difference", std::to_string(worst));
}

}  // namespace
