// The preview message writer against the cases it shares with the page's reader
// (tests/fixtures/timetable_preview/cases.json), and the limits, which are too large for a file.
#include "common/base64.hpp"
#include "native_timetable/preview.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::Json;
using native_timetable::preview_packet;

// The message a case describes, assembled here byte by byte.
std::string expected_message(const Json& message) {
    const std::string header = message["header"];
    std::string out = "KVRT";
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((header.size() >> (8 * i)) & 0xff));
    out += header;
    out.append(message["padding"].get<std::size_t>(), '\0');
    out += *common::base64_decode_strict(message["data"].get<std::string>());
    return out;
}

TEST(TimetablePreview, WritesTheSharedCases) {
    const std::string text =
        testing_support::read_file(std::string(VARNOK_SOURCE_DIR) + "/tests/fixtures/timetable_preview/cases.json");
    auto cases = common::parse_json_strict(text);
    ASSERT_TRUE(cases.value) << cases.error;
    for (const Json& c : *cases.value) {
        const std::string name = c["name"];
        Json reply;
        if (c.contains("replyText")) {
            auto parsed = common::parse_json_strict(c["replyText"].get<std::string>());
            ASSERT_TRUE(parsed.value) << name;
            reply = *parsed.value;
        } else {
            reply = c["reply"];
        }
        common::Result<std::string> message = preview_packet(reply);
        if (c.contains("error")) {
            ASSERT_FALSE(message) << name;
            EXPECT_EQ(message.error(), c["error"]) << name;
            continue;
        }
        ASSERT_TRUE(message) << name << ": " << message.error();
        EXPECT_EQ(*message, expected_message(c["message"])) << name;
        EXPECT_EQ(message->size() % 4, 0u) << name;
    }
}

Json reply_with(Json counts, std::string data) {
    Json parts = Json::array();
    for (std::size_t i = 0; i < counts.size(); ++i) parts.push_back({{"name", "P"}, {"color", "#000000"}});
    return {{"previewHeader", {{"parts", parts}, {"triangleCounts", counts}}}, {"previewData", std::move(data)}};
}

TEST(TimetablePreview, HoldsToItsLimits) {
    // 9,000,000 floats is the most a message carries; their Base64 text is 48,000,000 characters.
    const std::string most = common::base64_encode(std::string(36'000'000, '\0'));
    common::Result<std::string> largest = preview_packet(reply_with({8'999'991, 9}, most));
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(largest->size() % 4, 0u);
    EXPECT_EQ(preview_packet(reply_with({9'000'000, 9}, "")).error(), "TOO_MANY_TRIANGLES");
    EXPECT_EQ(preview_packet(reply_with({9'000'009}, "")).error(), "INVALID_TIMETABLE_OUTPUT");
    // The text's length alone refuses it, before any decoding.
    EXPECT_EQ(preview_packet(reply_with({9}, std::string(48'000'005, '!'))).error(), "TOO_MANY_TRIANGLES");

    // A header of exactly 1,048,576 bytes, and one of a byte more.
    Json header = {{"parts", Json::array()}, {"triangleCounts", Json::array()}, {"x", ""}};
    const std::size_t bare = header.dump().size();
    header["x"] = std::string(1'048'576 - bare, 'a');
    ASSERT_EQ(header.dump().size(), 1'048'576u);
    common::Result<std::string> full = preview_packet({{"previewHeader", header}, {"previewData", ""}});
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->size(), 8u + 1'048'576u);
    header["x"] = header["x"].get<std::string>() + "a";
    EXPECT_EQ(preview_packet({{"previewHeader", header}, {"previewData", ""}}).error(), "INVALID_TIMETABLE_OUTPUT");
}

}  // namespace
