// The development command that writes a keycap build as STL files, one per part.
#include "support/mesh_check.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two characters in this mode give two parts each, hence four files. Names are built from the
// object and part positions, because a character such as "/" cannot stand in a file name.
TEST(KeycapStlTool, WritesOneClosedStlPerPartNamedByPosition) {
    testing_support::TempDir dir;
    auto listing = test_support::run_capture({VARNOK_KEYCAP_STL, "--out", dir.path().string(), "--font",
                                              "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "--text", "Ở/",
                                              "--mode", "kham", "--height", "1.5"});
    ASSERT_TRUE(listing);
    EXPECT_EQ(testing_support::names_in(dir.path()),
              (std::vector<std::string>{"000-0.stl", "000-1.stl", "001-0.stl", "001-1.stl", "result.json"}));
    // The listing is where a numbered file is tied back to its part name and plate.
    EXPECT_NE(listing->find("001-0.stl\tThân /\tplate 0\t"), std::string::npos) << *listing;
    for (const char* name : {"000-0.stl", "000-1.stl", "001-0.stl", "001-1.stl"}) {
        auto facts = test_support::mesh_facts((dir / name).string());
        EXPECT_EQ(facts.slicer["manifold"], "yes") << name;
        // Zero added facets means admesh found no hole to fill.
        EXPECT_EQ(facts.admesh["Facets added"], 0) << name;
    }
}

TEST(KeycapStlTool, ReportsBuildAndUsageErrors) {
    testing_support::TempDir dir;
    // A bed of 50 is below the minimum of 80, and the glyph list is empty too.
    testing_support::write_file(dir / "input.json", R"({"parameters":["noi",1,50,4,"#e8784c","#ffffff"],"glyphs":[]})");
    // run_capture answers only a clean exit; both of these must fail.
    EXPECT_FALSE(test_support::run_capture({VARNOK_KEYCAP_STL, "--out", (dir / "o").string(), "--input",
                                            (dir / "input.json").string()}));
    EXPECT_FALSE(test_support::run_capture({VARNOK_KEYCAP_STL, "--out", (dir / "o").string()}));
    // Neither failure may leave an output directory behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

}  // namespace
