// The Maker development commands: resolving a request file, writing a preview message file.
#include "common/base64.hpp"
#include "common/json.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::Json;

// Both requests carry the same valid image, so the refusal of bad.json comes from its size of 300
// and not from the picture. A refused request gives no captured output at all, which is also how a
// file that does not exist is reported.
TEST(MakerRequestTool, PrintsResolvedValuesOrRefuses) {
    testing_support::TempDir dir;
    // The image needs width * height * 4 bytes: 8 * 8 * 4 = 256, the same number the tool prints
    // on its pixels line.
    const std::string image =
        "{\"width\":8,\"height\":8,\"rgba\":\"" + common::base64_encode(std::string(256, '\x10')) + "\"}";
    testing_support::write_file(dir / "good.json", "{\"mode\":\"dia\",\"values\":{\"eps\":35},\"image\":" + image + "}");
    testing_support::write_file(dir / "bad.json", "{\"mode\":\"dia\",\"values\":{\"size\":300},\"image\":" + image + "}");
    auto out = test_support::run_capture({VARNOK_MAKER_REQUEST, (dir / "good.json").string()});
    ASSERT_TRUE(out);
    const std::string first = out->substr(0, out->find('\n'));
    const Json printed = Json::parse(first);
    EXPECT_EQ(printed.at("values").at("size"), 90);  // the dish preset
    // The text is searched, not the parsed number, to pin the exact double: 35 / 100 * 3 gives
    // 1.0499999999999998, while 35 * 3 / 100 would print 1.05.
    EXPECT_NE(first.find("\"eps\":1.0499999999999998"), std::string::npos) << first;
    EXPECT_NE(out->find("\npixels 256\n"), std::string::npos);
    EXPECT_FALSE(test_support::run_capture({VARNOK_MAKER_REQUEST, (dir / "bad.json").string()}));
    EXPECT_FALSE(test_support::run_capture({VARNOK_MAKER_REQUEST, (dir / "missing.json").string()}));
}

TEST(KvrmWriteTool, WritesAMessageTheReaderAccepts) {
    testing_support::TempDir dir;
    // Sixteen bytes are the four RGBA pixels of the 2 by 2 preview below.
    const std::string rgba = common::base64_encode(std::string(16, '\x7f'));
    const Json answer = {
        {"palette", Json::array()},
        {"preview", Json::array({2, 2, rgba})},
        {"parts", Json::array({Json::array({"De", "#ffffff", Json::array({0, 0, 0, 1, 0, 0, 0, 1, 0.5}), nullptr})})},
        {"measurements", Json::array({1, 1, 0})},
        {"warnings", Json::array()},
        {"extra", true},
    };
    testing_support::write_file(dir / "answer.json", answer.dump());
    auto hash = test_support::run_capture(
        {VARNOK_KVRM_WRITE, "--input", (dir / "answer.json").string(), "--out", (dir / "a.kvrm").string()});
    ASSERT_TRUE(hash);
    const std::string reader = std::string(VARNOK_SOURCE_DIR) + "/tests/support/kvrm_reader.py";
    auto verdict = test_support::run_capture({"/usr/bin/python3", reader, (dir / "a.kvrm").string()});
    ASSERT_TRUE(verdict);
    const Json facts = Json::parse(*verdict);
    // The tool prints its hash with a newline and the reader reports it bare, so the newline is
    // added before comparing.
    EXPECT_EQ(facts.at("previewHash").get<std::string>() + "\n", *hash);
    EXPECT_TRUE(facts.at("hasPreview").get<bool>());
    // The one part holds nine numbers, three points of three coordinates, and the reader reports 9
    // for it.
    EXPECT_EQ(facts.at("triangleCounts"), Json::parse("[9]"));
    // With the hash as knownPreview the picture stays out.
    hash->pop_back();
    // The newline was taken off first because --known needs the bare hash.
    ASSERT_TRUE(test_support::run_capture({VARNOK_KVRM_WRITE, "--input", (dir / "answer.json").string(), "--out",
                                           (dir / "b.kvrm").string(), "--known", *hash}));
    verdict = test_support::run_capture({"/usr/bin/python3", reader, (dir / "b.kvrm").string()});
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(Json::parse(*verdict).at("hasPreview").get<bool>());
    // An answer whose preview width is fractional is refused.
    Json bad = answer;
    bad["preview"] = Json::array({2.5, 2, rgba});
    testing_support::write_file(dir / "bad.json", bad.dump());
    EXPECT_FALSE(test_support::run_capture(
        {VARNOK_KVRM_WRITE, "--input", (dir / "bad.json").string(), "--out", (dir / "c.kvrm").string()}));
}

}  // namespace
