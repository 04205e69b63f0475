// The cut-out: the point rule, the choice of mask and the alpha taken from the mask cell under
// each pixel centre, with a segmentation pair whose masks find the picture's red pixels.
#include "local_image/runtime.hpp"
#include "local_image/segment.hpp"
#include "support/image_models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using local_image::Point;

// Checks the point rule through validate_points, then runs segment end to end with synthetic
// encoder and decoder models. red_on_blue builds pictures whose red channel tells which pixels lie
// in the rectangle, so the cutting test can derive each expected alpha from its own input. segment
// returns a variant, with picture bytes on success and a message on refusal, and both of its tests
// assert which alternative is held before they read it.
std::vector<std::uint8_t> model(const std::string& name) { return testing_support::synthetic_model(name); }

// A blue picture with a red rectangle over columns [x0, x1) and rows [y0, y1); alpha 128 where
// the pixel lies inside the rectangle and its column is even, so an unchanged alpha is seen.
std::vector<std::uint8_t> red_on_blue(std::size_t w, std::size_t h, std::size_t x0, std::size_t x1, std::size_t y0,
                                      std::size_t y1) {
    // Rows follow one another with four bytes per pixel, so pixel (x, y) starts at byte (y * w +
    // x) * 4.
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* px = &rgba[(y * w + x) * 4];
            const bool red = x >= x0 && x < x1 && y >= y0 && y < y1;
            px[0] = red ? 255 : 0;
            px[1] = 0;
            px[2] = red ? 0 : 255;
            px[3] = red && x % 2 == 0 ? 128 : 255;
        }
    return rgba;
}

TEST(LocalImageSegment, PointRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Point> keep{{5, 5, 1}};
    // Thirty-one background points and one keep point, because a set without a keep point would be
    // refused whatever its size.
    std::vector<Point> thirty_two(32, Point{1, 1, 0});
    thirty_two[31].label = 1;
    std::vector<Point> thirty_three = thirty_two;
    // Still holds keep points, so the count is the one reason to refuse this set.
    thirty_three.push_back({1, 1, 1});
    // The picture is 20 wide and 10 high, so x must lie in [0, 20) and y in [0, 10): 9.999 passes
    // and 10 does not. The rows with a bad label also hold a valid keep point, so the label alone
    // decides them.
    struct Case {
        const char* what;
        std::vector<Point> points;
        bool accepted;
    } cases[] = {
        {"one keep point", keep, true},
        {"just inside the right edge", {{20 - 0.001, 9.999, 1}}, true},
        {"on the right edge", {{20, 5, 1}}, false},
        {"on the bottom edge", {{5, 10, 1}}, false},
        {"negative zero", {{-0.0, -0.0, 1}}, true},
        {"just below zero", {{-1e-9, 5, 1}}, false},
        {"not a number", {{nan, 5, 1}}, false},
        {"infinite", {{5, inf, 1}}, false},
        {"label 2", {{5, 5, 2}, {6, 6, 1}}, false},
        {"label -1", {{5, 5, -1}, {6, 6, 1}}, false},
        {"32 points", thirty_two, true},
        {"33 points", thirty_three, false},
        {"only background", {{5, 5, 0}, {6, 6, 0}}, false},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        // An empty optional means the points were accepted; otherwise it holds the message.
        const auto refused = local_image::validate_points(20, 10, c.points);
        EXPECT_EQ(!refused.has_value(), c.accepted) << c.what;
        if (refused) EXPECT_EQ(*refused, local_image::kPointsRefused) << c.what;
    }
}

TEST(LocalImageSegment, BestScoreChoosesTheMaskAndItsCellsCutThePicture) {
    // Width and height differ, so swapped axes would show up in the result.
    const std::size_t w = 64, h = 48;
    const auto rgba = red_on_blue(w, h, 16, 40, 12, 30);
    const std::vector<Point> inside{{20.5, 20.5, 1}};
    const auto encoder = model("sam-encoder.onnx");
    // cut_out keeps the red pixels, cut_in keeps the blue ones, and unchanged keeps both.
    enum Expect { cut_out, cut_in, unchanged };
    struct Case {
        const char* decoder;
        Expect expect;
    } cases[] = {
        {"sam-decoder-second.onnx", cut_out},  // (0.1, 0.5, 0.5): the red mask
        {"sam-decoder-first.onnx", cut_in},    // (0.9, 0.9, 0.5): the inverted mask, a tie kept low
        {"sam-decoder-third.onnx", unchanged}, // (0.1, 0.5, 0.7): the mask that keeps everything
    };
    for (const Case& c : cases) {
        std::atomic<bool> cancel{false};
        auto result = local_image::segment(VARNOK_ONNXRUNTIME, encoder, model(c.decoder), w, h, rgba, inside, cancel);
        // The streamed std::get runs only when the assertion fails, which is when the variant
        // holds the string; on success it would throw.
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result))
            << c.decoder << ": " << std::get<std::string>(result);
        const auto& out = std::get<std::vector<std::uint8_t>>(result);
        ASSERT_EQ(out.size(), rgba.size());
        bool right = true;
        for (std::size_t i = 0; i < w * h; ++i) {
            const bool red = rgba[i * 4] == 255;
            // For cut_out a red pixel gives true == true and is kept; for cut_in a blue one gives
            // false == false and is kept.
            const bool keep = c.expect == unchanged || (c.expect == cut_out) == red;
            const std::uint8_t alpha = keep ? rgba[i * 4 + 3] : 0;
            // The colour bytes must survive even where the alpha drops to 0; the range stops
            // before byte 3, so it covers just the three colours.
            right = right && out[i * 4 + 3] == alpha && std::equal(&out[i * 4], &out[i * 4 + 3], &rgba[i * 4]);
        }
        // Reported once per decoder, as a mistake could otherwise print up to 3072 pixel failures.
        EXPECT_TRUE(right) << c.decoder;
    }
}

TEST(LocalImageSegment, RefusesWithTheRightText) {
    const auto encoder = model("sam-encoder.onnx");
    const auto decoder = model("sam-decoder-second.onnx");
    // 16 x 16 x 4 is 1024 bytes, the size that the rows with a matching buffer state.
    const auto rgba = red_on_blue(16, 16, 4, 12, 4, 12);
    const std::vector<Point> inside{{8, 8, 1}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> encoder, decoder;
        // The byte count stands apart from w and h so that a row can describe a buffer that
        // disagrees with its picture size.
        std::size_t w, h, bytes;
        std::vector<Point> points;
        bool cancel;
        std::string expected;
    } cases[] = {
        {"a score that is not a number", encoder, model("sam-decoder-nan.onnx"), 16, 16, 1024, inside, false,
         local_image::kSamResultInvalid},
        {"no score output", encoder, model("sam-decoder-unnamed.onnx"), 16, 16, 1024, inside, false,
         local_image::kSamScoresInvalid},
        {"an encoder that is no model", model("garbage.onnx"), decoder, 16, 16, 1024, inside, false,
         local_image::kModelLoadFailed},
        {"an encoder without the frame input", model("add.onnx"), decoder, 16, 16, 1024, inside, false,
         local_image::kSamEncodeFailed},
        {"a 1281-pixel side", encoder, decoder, 1281, 8, 1281 * 8 * 4, {{1, 1, 1}}, false,
         local_image::kSegmentSizeRefused},
        {"one byte short", encoder, decoder, 16, 16, 1023, inside, false, local_image::kSegmentSizeRefused},
        {"a point outside", encoder, decoder, 16, 16, 1024, {{16, 8, 1}}, false, local_image::kPointsRefused},
        {"the cancel flag set", encoder, decoder, 16, 16, 1024, inside, true, local_image::kCancelled},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = rgba;
        // Cuts the picture to 1023 bytes for the short row and pads it to 40992 for the 1281 x 8
        // one, whose buffer then fits its size, leaving the long side as the reason for refusal.
        bytes.resize(c.bytes, 255);
        std::atomic<bool> cancel{c.cancel};
        auto result = local_image::segment(VARNOK_ONNXRUNTIME, c.encoder, c.decoder, c.w, c.h, bytes, c.points, cancel);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
        EXPECT_EQ(std::get<std::string>(result), c.expected) << c.what;
    }
}

}  // namespace
