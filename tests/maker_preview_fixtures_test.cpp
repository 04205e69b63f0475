// The Maker preview messages the page's reader is tested against (tests/fixtures/maker_preview):
// each must be exactly what the native writer makes of its build answer, so both halves read and
// write the same bytes. The cases were written with tools/kvrm-write.
#include "common/base64.hpp"
#include "common/json.hpp"
#include "maker/preview_wire.hpp"
#include "native_maker/output.hpp"
#include "native_maker/preview.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using common::Json;

TEST(MakerPreviewFixtures, WriterMakesTheSharedMessages) {
    const std::string text =
        testing_support::read_file(std::string(VARNOK_SOURCE_DIR) + "/tests/fixtures/maker_preview/cases.json");
    auto cases = common::parse_json_strict(text);
    ASSERT_TRUE(cases.value) << cases.error;
    ASSERT_FALSE(cases.value->empty());
    for (const Json& c : *cases.value) {
        const std::string name = c["name"];
        auto output = native_maker::read_output(c["answer"]);
        ASSERT_TRUE(output) << name << ": " << output.error();
        std::optional<std::string> known;
        if (c.contains("knownPreview")) known = c["knownPreview"].get<std::string>();
        auto message = native_maker::preview_response(*output, known);
        ASSERT_TRUE(message) << name << ": " << message.error();
        EXPECT_EQ(*message, *common::base64_decode_strict(c["message"].get<std::string>())) << name;
        EXPECT_EQ(maker::preview_wire::preview_hash(output->preview.width, output->preview.height, output->preview.rgba),
                  c["previewHash"].get<std::string>())
            << name;
    }
}

}  // namespace
