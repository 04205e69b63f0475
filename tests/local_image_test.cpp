// The on-device model runtime (loaded once per process, so each case runs in a probe process of
// its own) and the colour bleed before an enlargement.
#include "local_image/alpha.hpp"
#include "local_image/runtime.hpp"
#include "support/image_models.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using testing_support::TempDir;

// Runs the runtime cases through a probe program, which takes pairs of library and model on its
// command line, and compares its whole output. The version rule, the cancel flag and the alpha
// code are called directly. For the alpha tests, picture writes each pixel's index into its colour
// and source_of reads it back from the prepared image, which reveals the site whose colour a pixel
// took. The random masks are checked against distances from a Python script.
std::string probe(const std::vector<std::pair<std::string, std::string>>& calls) {
    std::vector<std::string> argv{VARNOK_LOCAL_IMAGE_PROBE};
    for (const auto& [library, model] : calls) {
        argv.push_back(library);
        argv.push_back((testing_support::synthetic_models() / model).string());
    }
    // A probe that could not be run yields text that matches no expected output, so the case fails
    // with a readable difference.
    return test_support::run_capture(argv).value_or("<probe failed>");
}

TEST(LocalImageRuntime, LoadsOnceAndRemembersTheOutcome) {
    const std::string real = VARNOK_ONNXRUNTIME;
    const std::string refused = "Không nạp được ONNX Runtime\n";
    // The calls of one case share a process, so their order matters. The first load settles the
    // outcome: a refused library followed by the real one gives two refusals. A bad model does not
    // stick, so add.onnx still runs after two that failed.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> calls;
        std::string expected;
    } cases[] = {
        {"the shipped runtime runs a model from memory", {{real, "add.onnx"}}, "ok 1.750000 10.000000 0.000000\n"},
        {"a runtime older than 1.24, and a good one after it in the same process",
         {{VARNOK_FAKE_ONNXRUNTIME_OLD, "add.onnx"}, {real, "add.onnx"}}, refused + refused},
        {"a version without a dot", {{VARNOK_FAKE_ONNXRUNTIME_NODOT, "add.onnx"}}, refused},
        {"no library at the path", {{real + ".missing", "add.onnx"}, {real, "add.onnx"}}, refused + refused},
        {"bad model bytes leave the runtime loaded for the next model",
         {{real, "garbage.onnx"}, {real, "truncated.onnx"}, {real, "add.onnx"}},
         "Không nạp được model ONNX\nKhông nạp được model ONNX\nok 1.750000 10.000000 0.000000\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(probe(c.calls), c.expected) << c.what;
}

TEST(LocalImageRuntime, PathBytesReachTheLoaderUnconverted) {
    TempDir dir;
    // The bytes ff and fe cannot occur in UTF-8, so a path that went through a text conversion on
    // its way to the loader would no longer name this folder.
    const std::filesystem::path folder = dir.path() / std::string("r\xff\xfe-Việt");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(VARNOK_ONNXRUNTIME, folder / "libonnxruntime.so.1");
    EXPECT_EQ(probe({{(folder / "libonnxruntime.so.1").string(), "add.onnx"}}), "ok 1.750000 10.000000 0.000000\n");
}

// The minor number must be plain digits up to the next dot or the end, with no sign or space,
// which strtol-style parsing would let through. The major number does not count: 0.24.0 passes.
// Minors compare as numbers, since as text 100 would sort before 24.
TEST(LocalImageRuntime, VersionNeedsAWholeMinorOf24OrMore) {
    struct Case {
        const char* version;
        bool supported;
    } cases[] = {
        {"1.23.2", false}, {"1.24.0", true}, {"1.25.1", true}, {"1.30.0", true}, {"1.24", true},
        {"7.100.0", true}, {"0.24.0", true}, {"1", false}, {"", false}, {"1.", false}, {"1..24", false},
        {"1.2x.0", false}, {"1.+24.0", false}, {"1.-24.0", false}, {"1. 24.0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(local_image::runtime_version_supported(c.version), c.supported) << c.version;
}

TEST(LocalImageRuntime, CancelledOnlyWhenTheFlagIsSet) {
    std::atomic<bool> flag{false};
    EXPECT_FALSE(local_image::cancelled(flag).has_value());
    flag = true;
    EXPECT_EQ(local_image::cancelled(flag).value_or(""), "Đã huỷ xử lý ảnh");
}

// A picture from a pattern of alphas, with every pixel's colour naming its own position.
std::vector<std::uint8_t> picture(std::size_t w, std::size_t h, const std::vector<std::uint8_t>& alphas) {
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        // The index is spread over three bytes, lowest first: pixel 300 becomes 44, 1, 0. That
        // leaves room for 2^24 pixels, far above the 30000 of the largest picture here.
        rgba[i * 4] = static_cast<std::uint8_t>(i & 0xff);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>((i >> 8) & 0xff);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(i >> 16);
        rgba[i * 4 + 3] = alphas[i];
    }
    return rgba;
}

// Reverses the colours of picture: 44, 1, 0 gives 44 + 1 * 256 = 300. This works on a bled image
// because a pixel takes the site's colour whole, without blending.
std::size_t source_of(const local_image::PreparedAlpha& p, std::size_t i) {
    return p.colour[i * 4] | (std::size_t(p.colour[i * 4 + 1]) << 8) | (std::size_t(p.colour[i * 4 + 2]) << 16);
}

// With nothing to bleed, or no alpha of 128 or more to bleed from, the picture comes back byte for
// byte, its own alphas included, and there is no separate alpha image. all_transparent needs each
// alpha to be 0; a single faint pixel clears it.
TEST(LocalImageAlpha, ShortCutsCopyThePicture) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> alphas;
        bool transparent;
    } cases[] = {
        {"fully opaque", {255, 255, 255, 255}, false},
        {"every alpha between 1 and 127", {1, 127, 64, 100}, false},
        {"fully transparent", {0, 0, 0, 0}, true},
        {"transparent and faint pixels, no site", {0, 127, 0, 5}, false},
    };
    for (const Case& c : cases) {
        const auto rgba = picture(2, 2, c.alphas);
        const auto p = local_image::prepare_alpha(2, 2, rgba);
        EXPECT_EQ(p.colour, rgba) << c.what;
        EXPECT_FALSE(p.alpha.has_value()) << c.what;
        EXPECT_EQ(p.all_transparent, c.transparent) << c.what;
    }
}

TEST(LocalImageAlpha, NearestSiteAndItsTieBreaks) {
    // A column of five with sites at rows 0 and 4: row 2 lies halfway and takes row 0.
    {
        const auto p = local_image::prepare_alpha(1, 5, picture(1, 5, {200, 0, 0, 0, 200}));
        const std::size_t expected[] = {0, 0, 0, 4, 4};
        for (std::size_t y = 0; y < 5; ++y) EXPECT_EQ(source_of(p, y), expected[y]) << "row " << y;
    }
    // A row of five with sites at columns 0 and 4: column 2 takes the left one.
    {
        const auto p = local_image::prepare_alpha(5, 1, picture(5, 1, {200, 0, 0, 0, 200}));
        EXPECT_EQ(source_of(p, 2), 0u);
        EXPECT_EQ(source_of(p, 3), 4u);
    }
    // One site: every pixel takes its colour, and every colour pixel is opaque.
    {
        std::vector<std::uint8_t> alphas(7 * 6, 0);
        // Row 3, column 5 of a picture 7 wide, which is pixel 26.
        alphas[3 * 7 + 5] = 255;
        const auto p = local_image::prepare_alpha(7, 6, picture(7, 6, alphas));
        for (std::size_t i = 0; i < 42; ++i) {
            EXPECT_EQ(source_of(p, i), 3u * 7 + 5) << i;
            EXPECT_EQ(p.colour[i * 4 + 3], 255);
        }
    }
    // Alpha 128 is a site and keeps its colour; 127 beside 200 takes the 200 pixel's colour. The
    // alpha image carries each alpha as grey.
    {
        const auto p = local_image::prepare_alpha(4, 1, picture(4, 1, {128, 0, 127, 200}));
        EXPECT_EQ(source_of(p, 0), 0u);
        // Pixel 1 is one step from pixel 0 and two from pixel 3, the other site.
        EXPECT_EQ(source_of(p, 1), 0u);
        EXPECT_EQ(source_of(p, 2), 3u);
        ASSERT_TRUE(p.alpha.has_value());
        // The greys are the alphas as given, so 0 and 127 stay distinct though neither is a site;
        // the fourth byte is 255 throughout.
        const std::vector<std::uint8_t> grey = {128, 128, 128, 255, 0, 0, 0, 255, 127, 127, 127, 255, 200, 200, 200, 255};
        EXPECT_EQ(*p.alpha, grey);
        EXPECT_FALSE(p.all_transparent);
    }
}

// On random masks the site each pixel takes lies at exactly scipy's Euclidean distance.
TEST(LocalImageAlpha, NearestSiteDistancesEqualScipys) {
    // A fixed seed repeats the same masks on each run with a given standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20261216);
    // Covers a single pixel, a single row and a single column, then larger pictures from crowded
    // to nearly empty: a density of 0.001 over 200 x 150 gives about 30 sites.
    struct Size {
        std::size_t w, h;
        double density;
    } sizes[] = {{1, 1, 1.0}, {17, 1, 0.2}, {1, 23, 0.1}, {64, 48, 0.02}, {97, 61, 0.3}, {200, 150, 0.001}};
    for (const Size& s : sizes) {
        std::vector<std::uint8_t> alphas(s.w * s.h), mask(s.w * s.h);
        std::bernoulli_distribution is_site(s.density);
        // The ranges meet at the site threshold of 128. Strong alphas stop at 254 so that even the
        // 1 x 1 picture, which is all site, is not fully opaque.
        std::uniform_int_distribution<int> faint(0, 127), strong(128, 254);
        for (std::size_t i = 0; i < alphas.size(); ++i) {
            mask[i] = is_site(random);
            alphas[i] = static_cast<std::uint8_t>(mask[i] ? strong(random) : faint(random));
        }
        // Without a site the picture would be copied unchanged and there would be no distance to
        // compare. The mask and the alpha must change together, as the script sees one and
        // prepare_alpha the other.
        if (std::find(mask.begin(), mask.end(), 1) == mask.end()) {
            mask[0] = 1;
            alphas[0] = 200;
        }
        TempDir dir;
        testing_support::write_file(dir / "mask", std::string(mask.begin(), mask.end()));
        const auto oracle = test_support::run_capture({"/usr/bin/python3", std::string(VARNOK_SOURCE_DIR) +
                                                       "/tests/support/edt_oracle.py", (dir / "mask").string(),
                                                       std::to_string(s.w), std::to_string(s.h)});
        ASSERT_TRUE(oracle.has_value());
        std::istringstream expected(*oracle);
        const auto p = local_image::prepare_alpha(s.w, s.h, picture(s.w, s.h, alphas));
        for (std::size_t i = 0; i < alphas.size(); ++i) {
            // If the script's output runs out, want stays at -1, which no squared distance can
            // equal.
            long long want = -1;
            expected >> want;
            const std::size_t from = source_of(p, i);
            // The test compares distances and not positions, because two sites can be equally near
            // and the script may settle such a tie differently.
            ASSERT_EQ(mask[from], 1) << s.w << "x" << s.h << " pixel " << i;
            // Converted to signed before subtracting, since a site to the right or below would
            // make the unsigned difference wrap.
            const long long dx = static_cast<long long>(i % s.w) - static_cast<long long>(from % s.w);
            const long long dy = static_cast<long long>(i / s.w) - static_cast<long long>(from / s.w);
            ASSERT_EQ(dx * dx + dy * dy, want) << s.w << "x" << s.h << " pixel " << i;
        }
    }
}

// For each i, edt finds the smallest (i - j)^2 + f[j] and the j that gives it. At 3, site 1 costs
// 4 + 0 = 4 and site 4 costs 1 + 4 = 5, so site 1 wins; at 5 they cost 16 and 5, so site 4 does.
// The value 1e20 marks places that are no site, too costly to win.
TEST(LocalImageAlpha, EnvelopeOfOneLine) {
    const double far = 1e20;
    const std::vector<double> f = {far, 0, far, far, 4, far};
    const auto e = local_image::edt(f);
    const std::vector<double> d = {1, 0, 1, 4, 4, 5};
    const std::vector<std::size_t> v = {1, 1, 1, 1, 4, 4};
    EXPECT_EQ(e.distance, d);
    EXPECT_EQ(e.index, v);
}

}  // namespace
