// The enlargement: tiles, context, both passes and the refusals, with a nearest-neighbour model
// whose answer ImageMagick's point filter reproduces exactly.
#include "local_image/enhance.hpp"
#include "local_image/runtime.hpp"
#include "support/image_models.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using testing_support::TempDir;

using testing_support::random_rgba;
using testing_support::write_ppm;

std::vector<std::uint8_t> model(const std::string& name) { return testing_support::synthetic_model(name); }

// Returns either the enlarged picture or the text of a refusal, so callers must check which one
// they hold. A cancel passed here is set before the work begins; stopping midway is tested
// separately with a progress callback.
std::variant<local_image::Picture, std::string> run(const std::vector<std::uint8_t>& model_bytes, std::size_t w,
                                                    std::size_t h, const std::vector<std::uint8_t>& rgba,
                                                    bool cancel = false) {
    std::atomic<bool> flag{cancel};
    return local_image::enhance(VARNOK_ONNXRUNTIME, model_bytes, w, h, rgba, flag);
}

TEST(LocalImageEnhance, OpaquePicturesMatchAPointFilterEnlargement) {
    const auto nearest = model("nearest.onnx");
    // The sizes cover the smallest and largest accepted sides, 8 and 640, one pixel past a
    // 240-pixel tile step, and a long narrow strip.
    struct Case {
        std::size_t w, h;
    } cases[] = {{8, 8}, {241, 240}, {640, 640}, {9, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The seed comes from the size, 8008 for 8 x 8, so a failing picture can be made again.
        const auto rgba = random_rgba(c.w, c.h, static_cast<unsigned>(c.w * 1000 + c.h), true);
        auto result = run(nearest, c.w, c.h, rgba);
        ASSERT_TRUE(std::holds_alternative<local_image::Picture>(result)) << std::get<std::string>(result);
        const auto& picture = std::get<local_image::Picture>(result);
        ASSERT_EQ(picture.width, 2 * c.w);
        ASSERT_EQ(picture.height, 2 * c.h);
        // Twice the size in both directions is four times the pixels, at four bytes each: 8 x 8
        // gives 256 pixels and 1024 bytes.
        ASSERT_EQ(picture.rgba.size(), 4 * c.w * c.h * 4);
        bool opaque = true;
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4) opaque = opaque && picture.rgba[i] == 255;
        EXPECT_TRUE(opaque);

        TempDir dir;
        // PPM has no alpha channel, which is why opacity was checked separately above.
        write_ppm(dir / "in.ppm", c.w, c.h, rgba);
        write_ppm(dir / "ours.ppm", picture.width, picture.height, picture.rgba);
        const std::string in = (dir / "in.ppm").string(), ours = (dir / "ours.ppm").string(),
                          theirs = (dir / "theirs.ppm").string();
        ASSERT_TRUE(test_support::run_capture({"/usr/bin/convert", in, "-filter", "point", "-resize", "200%", theirs}));
        // AE counts the pixels that differ, so "0" demands an exact match.
        EXPECT_EQ(testing_support::compare_metric("AE", ours, theirs), "0");
    }
}

TEST(LocalImageEnhance, TransparencyIsEnlargedAsItsOwnPass) {
    // At 250 pixels the picture is wider than one tile, so alpha is also checked across a seam.
    const std::size_t w = 250, h = 30;
    auto rgba = random_rgba(w, h, 7, false);
    auto result = run(model("nearest.onnx"), w, h, rgba);
    ASSERT_TRUE(std::holds_alternative<local_image::Picture>(result)) << std::get<std::string>(result);
    const auto& picture = std::get<local_image::Picture>(result);
    bool alpha_follows = true, visible_colour_kept = true;
    for (std::size_t y = 0; y < picture.height; ++y)
        for (std::size_t x = 0; x < picture.width; ++x) {
            // Halving with integer division finds the source pixel: output (5, 3) comes from
            // source (2, 1), which is pixel 252 and byte 1008.
            const std::uint8_t* src = &rgba[((y / 2) * w + x / 2) * 4];
            const std::uint8_t* dst = &picture.rgba[(y * picture.width + x) * 4];
            alpha_follows = alpha_follows && dst[3] == src[3];
            // Colour must match only from alpha 128 upwards; below that the test leaves it open,
            // while alpha itself is compared everywhere.
            if (src[3] >= 128)
                visible_colour_kept = visible_colour_kept && dst[0] == src[0] && dst[1] == src[1] && dst[2] == src[2];
        }
    EXPECT_TRUE(alpha_follows);
    EXPECT_TRUE(visible_colour_kept);
}

TEST(LocalImageEnhance, FaintAndEmptyPicturesTakeTheirShortPaths) {
    // No site pixel at all: one colour pass, fully opaque.
    std::vector<std::uint8_t> faint(20 * 10 * 4);
    for (std::size_t i = 0; i < 200; ++i) {
        faint[i * 4] = static_cast<std::uint8_t>(i);
        // Alpha runs from 1 to 127, so each pixel is under the threshold of 128 but none is fully
        // transparent, which would lead to the other short path.
        faint[i * 4 + 3] = static_cast<std::uint8_t>(1 + i % 127);
    }
    auto result = run(model("nearest.onnx"), 20, 10, faint);
    ASSERT_TRUE(std::holds_alternative<local_image::Picture>(result)) << std::get<std::string>(result);
    bool opaque = true;
    for (std::size_t i = 3; i < std::get<local_image::Picture>(result).rgba.size(); i += 4)
        opaque = opaque && std::get<local_image::Picture>(result).rgba[i] == 255;
    EXPECT_TRUE(opaque);

    // Fully transparent: zero bytes at once; the model bytes are never even loaded.
    std::vector<std::uint8_t> empty(100 * 100 * 4, 0);
    for (std::size_t i = 0; i < empty.size(); i += 4) empty[i] = 200;  // colour under alpha 0
    // The same model bytes give the load failure text for an 8 x 8 picture in the refusal table,
    // so success here proves the early return.
    result = run(model("garbage.onnx"), 100, 100, empty);
    ASSERT_TRUE(std::holds_alternative<local_image::Picture>(result)) << std::get<std::string>(result);
    const auto& picture = std::get<local_image::Picture>(result);
    EXPECT_EQ(picture.width, 200u);
    EXPECT_EQ(picture.height, 200u);
    EXPECT_EQ(picture.rgba, std::vector<std::uint8_t>(200 * 200 * 4, 0));
}

TEST(LocalImageEnhance, RefusesWithTheRightText) {
    const auto nearest = model("nearest.onnx");
    // The byte count is kept apart from width and height so that the two can disagree: 8 x 8 needs
    // 256 bytes, and the row with 255 must be refused as a size fault.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> model;
        std::size_t w, h, bytes;
        bool cancel;
        std::string expected;
    } cases[] = {
        {"a model answering 512 x 512", model("nearest512.onnx"), 8, 8, 256, false, local_image::kEnhanceShapeRefused},
        {"a 641-pixel side", nearest, 641, 8, 641 * 8 * 4, false, local_image::kEnhanceSizeRefused},
        {"a 7-pixel side", nearest, 8, 7, 8 * 7 * 4, false, local_image::kEnhanceSizeRefused},
        {"one byte short", nearest, 8, 8, 255, false, local_image::kEnhanceSizeRefused},
        {"model bytes that are no model", model("garbage.onnx"), 8, 8, 256, false, local_image::kModelLoadFailed},
        {"a model with another input shape", model("add.onnx"), 8, 8, 256, false, local_image::kRunFailed},
        {"the cancel flag already set", nearest, 8, 8, 256, true, local_image::kCancelled},
    };
    for (const Case& c : cases) {
        // Makes more random data than needed and cuts it to the wanted length, which allows a
        // count such as 255 that is not a whole number of pixels.
        auto rgba = random_rgba(1, c.bytes, 3, false);
        rgba.resize(c.bytes, 255);
        auto result = run(c.model, c.w, c.h, rgba, c.cancel);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
        EXPECT_EQ(std::get<std::string>(result), c.expected) << c.what;
    }
}

// Every tile is told once it is in the picture, both passes counted together; a cancel set when
// tile k is told stops the job before tile k + 1 (the first report, before any tile, included).
TEST(LocalImageEnhance, TellsEachTileAndStopsAtACancelBetweenAnyTwo) {
    const auto nearest = model("nearest.onnx");
    // Tile counts fit steps of 240 pixels: 481 x 241 takes 3 x 2 = 6. The 250 x 30 picture takes 2
    // tiles, doubled to 4 because its transparency needs a second pass.
    struct Case {
        std::size_t w, h;
        bool opaque;
        std::size_t tiles;
    } cases[] = {{481, 241, true, 6}, {250, 30, false, 4}, {8, 8, true, 1}};
    using Reports = std::vector<std::pair<std::size_t, std::size_t>>;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto rgba = random_rgba(c.w, c.h, 5, c.opaque);
        std::atomic<bool> never{false};
        Reports told;
        auto whole = local_image::enhance(VARNOK_ONNXRUNTIME, nearest, c.w, c.h, rgba, never,
                                          [&](std::size_t done, std::size_t total) { told.emplace_back(done, total); });
        ASSERT_TRUE(std::holds_alternative<local_image::Picture>(whole)) << std::get<std::string>(whole);
        Reports expected;
        // One more report than there are tiles, since the first comes before any work: (0, 6), (1,
        // 6) and so on to (6, 6).
        for (std::size_t k = 0; k <= c.tiles; ++k) expected.emplace_back(k, c.tiles);
        EXPECT_EQ(told, expected);

        // Stops before the last report, because after it no tile is left to cancel.
        for (std::size_t stop = 0; stop < c.tiles; ++stop) {
            std::atomic<bool> cancel{false};
            Reports until;
            auto cut = local_image::enhance(VARNOK_ONNXRUNTIME, nearest, c.w, c.h, rgba, cancel,
                                            [&](std::size_t done, std::size_t total) {
                                                until.emplace_back(done, total);
                                                // The callback sets the flag itself, so the cancel
                                                // falls exactly between two tiles without any
                                                // timing.
                                                if (done == stop) cancel = true;
                                            });
            ASSERT_TRUE(std::holds_alternative<std::string>(cut)) << "cancelled at " << stop;
            EXPECT_EQ(std::get<std::string>(cut), local_image::kCancelled) << "cancelled at " << stop;
            // The reports must be the opening stretch of the full run and nothing more: stopping
            // at 2 leaves (0, 6), (1, 6), (2, 6).
            EXPECT_EQ(until, Reports(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(stop) + 1))
                << "cancelled at " << stop;
        }
    }
}

TEST(LocalImageEnhance, ModelValuesBecomeBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::uint8_t byte;
    } cases[] = {
        {-0.003f, 0}, {0.5f / 255.0f, 1}, {0.9999f, 255}, {1.01f, 255}, {0.0f, 0}, {1.0f, 255}, {0.5f, 128},
        {std::nanf(""), 0}, {-std::nanf(""), 0}, {inf, 255}, {-inf, 0}, {3e38f, 255}, {-3e38f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(local_image::to_byte(c.value), c.byte) << c.value;

    // The same through a whole enlargement, whose model answers NaN, +inf and -inf.
    auto result = run(model("nonfinite.onnx"), 8, 8, random_rgba(8, 8, 1, true));
    ASSERT_TRUE(std::holds_alternative<local_image::Picture>(result)) << std::get<std::string>(result);
    bool safe = true;
    const auto& bytes = std::get<local_image::Picture>(result).rgba;
    // Red, green and blue receive NaN, +inf and -inf, hence 0, 255 and 0. Alpha is 255 because the
    // source picture is opaque.
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        safe = safe && bytes[i] == 0 && bytes[i + 1] == 255 && bytes[i + 2] == 0 && bytes[i + 3] == 255;
    EXPECT_TRUE(safe);
}

}  // namespace
