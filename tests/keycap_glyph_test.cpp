/*
 * Checks that glyphs survive the trip to JSON and back, and that the reader refuses objects whose
 * shape isn't exact. A list goes through to_json and glyphs_from_json, while the refusals are
 * tried singly on glyph_from_json.
 */
#include "keycap/glyph.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(KeycapGlyph, JsonRoundTrip) {
    // One region with a hole and one without, so both filled and empty hole lists are written.
    keycap::Glyph g{"\xC3\xA9", {{{{-1, -1}, {1, -1}, {1, 1}}, {{{0.5, 0}, {0, 0.25}, {0.25, 0}}}}, {{{0, 2}, {1, 2}, {0, 3}}, {}}}};
    common::Json j = keycap::to_json(std::vector<keycap::Glyph>{g});
    // Pins the text itself: keys in alphabetical order and whole coordinates written with a
    // decimal point.
    EXPECT_EQ(common::dump_compact(j),
              "[{\"name\":\"\xC3\xA9\",\"regions\":[{\"holes\":[[[0.5,0.0],[0.0,0.25],[0.25,0.0]]],"
              "\"outer\":[[-1.0,-1.0],[1.0,-1.0],[1.0,1.0]]},{\"holes\":[],\"outer\":[[0.0,2.0],[1.0,2.0],[0.0,3.0]]}]}]");
    auto back = keycap::glyphs_from_json(j);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front(), g);
}

TEST(KeycapGlyph, ReadersTakeExactlyTheirKeys) {
    const std::vector<std::string> refused = {
        R"({"name":"A"})",
        R"({"name":"A","regions":[],"extra":1})",
        R"({"name":7,"regions":[]})",
        R"({"name":"A","regions":[{"outer":[]}]})",
        R"({"name":"A","regions":[{"outer":[],"holes":[],"x":0}]})",
        R"({"name":"A","regions":[{"outer":[[0,0,0]],"holes":[]}]})",
        R"({"name":"A","regions":[{"outer":[["0",0]],"holes":[]}]})",
        R"({"name":"A","regions":[{"outer":[[0,0]],"holes":[[[0]]]}]})",
        R"({"name":"A","regions":{}})",
    };
    for (const std::string& text : refused) {
        auto parsed = common::parse_json_strict(text);
        // The text must parse, or broken JSON would pass for a refusal by the reader.
        ASSERT_TRUE(parsed.value) << text;
        EXPECT_FALSE(keycap::glyph_from_json(*parsed.value)) << text;
    }
    // Key order is free, and integers are accepted as coordinates.
    auto ok = common::parse_json_strict(R"({"regions":[{"holes":[],"outer":[[0,0],[1,0],[0,1]]}],"name":"A"})");
    EXPECT_TRUE(keycap::glyph_from_json(*ok.value));
}

}  // namespace
