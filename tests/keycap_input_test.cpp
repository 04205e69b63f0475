/*
 * Checks how keycap input is read from JSON and then judged. The reader fills an Input and returns
 * an empty optional, or returns a message naming the fault and its path; the validator takes a
 * filled Input and returns an empty optional or one of four fixed texts. Both are driven by tables
 * of cases that start from one small accepted input, so each row differs from it only in what it
 * changes. The last test plugs the reader into the desktop argument code, where its message
 * becomes the tail of a longer error.
 */
#include "keycap/input.hpp"

#include "desktop/args.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using keycap::Glyph;
using keycap::Input;
using keycap::Region;
using keycap::Ring;

// Four corners, starting at (x, y) and running counter-clockwise for positive s; the first is not
// repeated at the end. square(-2, -2, 4) gives (-2,-2), (2,-2), (2,2), (-2,2).
Ring square(double x, double y, double s) { return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}; }

// The accepted baseline: one glyph "A" with one region, whose outer ring runs from -2 to 2 and
// whose single hole runs from -1 to 0. Table rows index glyphs[0], regions[0] and holes[0]
// directly, so all three must stay present here.
Input valid() {
    return {{"noi", 1, 180, 4, "#e8784c", "#ffffff"}, {{"A", {{square(-2, -2, 4), {square(-1, -1, 1)}}}}}};
}

// A glyph of `points` points in one ring, named by a letter of a private-use block.
Glyph glyph_with_points(std::size_t index, std::size_t points) {
    Ring ring;
    // Points on the unit circle stay within -1 to 1, far inside the coordinate limit of 200, so a
    // refusal of such a glyph can only come from its count or its name.
    for (std::size_t i = 0; i < points; ++i) ring.push_back({std::cos(i * 0.01), std::sin(i * 0.01)});
    char32_t c = 0xE000 + static_cast<char32_t>(index);
    // Writes the three-byte UTF-8 form by hand. Index 100 gives U+E064, which becomes the bytes EE
    // 81 A4. A distinct index gives a distinct single character, which matters because a repeated
    // name is refused.
    std::string name = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (c & 0x3F))};
    return {name, {{ring, {}}}};
}

// Three points is the fewest a ring may have, since two are refused below. Even 201 glyphs come to
// just 603 points, so these lists test the glyph count without nearing the limit of 80,000 points.
std::vector<Glyph> glyphs(std::size_t n) {
    std::vector<Glyph> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(glyph_with_points(i, 3));
    return out;
}

TEST(KeycapInput, ValidationTable) {
    // An empty optional is the validator's answer for acceptable input.
    const std::optional<std::string> ok;
    const std::string settings = keycap::kBadSettings, characters = keycap::kBadCharacters,
                      outlines = keycap::kTooManyOutlines, outline = keycap::kBadOutline;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // A row edits a fresh copy of the baseline in place; expected is the refusal text, or empty
    // where the edit leaves the input acceptable.
    struct Case {
        const char* name;
        std::function<void(Input&)> change;
        std::optional<std::string> expected;
    };
    // Numeric limits are tested on both sides: the bound itself passes and a value just past it
    // fails, giving 0.2 to 5 for height, 80 to 400 for bed and 0 to 20 for gap. Negative zero
    // passes as a gap because it compares equal to zero. NaN needs its own row, since every
    // ordered comparison with it is false and a check written as "below minimum or above maximum"
    // would let it through.
    const std::vector<Case> cases = {
        {"the valid input", [](Input&) {}, ok},
        // settings, bounds included
        {"height 0.2", [](Input& i) { i.parameters.height = 0.2; }, ok},
        {"height 5", [](Input& i) { i.parameters.height = 5; }, ok},
        {"height 0.19", [](Input& i) { i.parameters.height = 0.19; }, settings},
        {"height 5.001", [](Input& i) { i.parameters.height = 5.001; }, settings},
        {"height not a number", [&](Input& i) { i.parameters.height = nan; }, settings},
        {"bed 80", [](Input& i) { i.parameters.bed = 80; }, ok},
        {"bed 400", [](Input& i) { i.parameters.bed = 400; }, ok},
        {"bed 79.999", [](Input& i) { i.parameters.bed = 79.999; }, settings},
        {"bed 400.001", [](Input& i) { i.parameters.bed = 400.001; }, settings},
        {"bed infinite", [&](Input& i) { i.parameters.bed = inf; }, settings},
        {"gap 0", [](Input& i) { i.parameters.gap = 0; }, ok},
        {"gap -0", [](Input& i) { i.parameters.gap = -0.0; }, ok},
        {"gap 20", [](Input& i) { i.parameters.gap = 20; }, ok},
        {"gap -0.001", [](Input& i) { i.parameters.gap = -0.001; }, settings},
        {"gap 20.001", [](Input& i) { i.parameters.gap = 20.001; }, settings},
        {"mode kham", [](Input& i) { i.parameters.mode = "kham"; }, ok},
        {"mode Noi", [](Input& i) { i.parameters.mode = "Noi"; }, settings},
        {"mode KHAM", [](Input& i) { i.parameters.mode = "KHAM"; }, settings},
        {"mode with diacritics", [](Input& i) { i.parameters.mode = "nổi"; }, settings},
        {"mode khảm", [](Input& i) { i.parameters.mode = "khảm"; }, settings},
        {"upper-case colour", [](Input& i) { i.parameters.base_color = "#E8784C"; }, ok},
        {"four-digit colour", [](Input& i) { i.parameters.base_color = "#e878"; }, settings},
        {"three-digit colour", [](Input& i) { i.parameters.base_color = "#e87"; }, settings},
        {"colour without #", [](Input& i) { i.parameters.base_color = "e8784c"; }, settings},
        {"colour with a trailing blank", [](Input& i) { i.parameters.base_color = "#e8784c "; }, settings},
        {"colour with a letter beyond f", [](Input& i) { i.parameters.base_color = "#e8784g"; }, settings},
        {"bad text colour", [](Input& i) { i.parameters.text_color = "#fff"; }, settings},
        {"no glyphs", [](Input& i) { i.glyphs.clear(); }, settings},
        {"200 glyphs", [](Input& i) { i.glyphs = glyphs(200); }, ok},
        {"201 glyphs, whatever they hold",
         [](Input& i) {
             // The name "AB" would by itself give the characters text. Expecting the settings text
             // shows that the glyph count is judged before any name.
             i.glyphs = glyphs(201);
             i.glyphs[0].name = "AB";
         },
         settings},
        // names and region counts
        {"empty name", [](Input& i) { i.glyphs[0].name = ""; }, characters},
        {"two letters", [](Input& i) { i.glyphs[0].name = "AB"; }, characters},
        {"one blank", [](Input& i) { i.glyphs[0].name = " "; }, characters},
        {"no-break space", [](Input& i) { i.glyphs[0].name = "\u00A0"; }, characters},
        {"next line U+0085", [](Input& i) { i.glyphs[0].name = "\u0085"; }, characters},
        {"ideographic space", [](Input& i) { i.glyphs[0].name = "\u3000"; }, characters},
        {"malformed UTF-8", [](Input& i) { i.glyphs[0].name = "\xC3"; }, characters},
        {"precomposed accented letter", [](Input& i) { i.glyphs[0].name = "\u1EC7"; }, ok},
        {"base letter and combining accent", [](Input& i) { i.glyphs[0].name = "e\u0302"; }, characters},
        {"letter outside the basic plane", [](Input& i) { i.glyphs[0].name = "\U0001F600"; }, ok},
        {"repeated name", [](Input& i) { i.glyphs.push_back({"A", {}}); }, characters},
        {"glyph without regions", [](Input& i) { i.glyphs[0].regions.clear(); }, ok},
        {"500 regions", [](Input& i) { i.glyphs[0].regions.assign(500, {square(0, 0, 1), {}}); }, ok},
        {"501 regions", [](Input& i) { i.glyphs[0].regions.assign(501, {square(0, 0, 1), {}}); }, characters},
        // holes, rings, points, coordinates
        {"500 holes", [](Input& i) { i.glyphs[0].regions[0].holes.assign(500, square(0, 0, 0.1)); }, ok},
        {"501 holes", [](Input& i) { i.glyphs[0].regions[0].holes.assign(501, square(0, 0, 0.1)); }, outlines},
        {"501 holes around a bad outer ring",
         [](Input& i) {
             // A two-point outer ring alone gives the outline text, so this row fixes the order: a
             // region's holes are counted before its rings are examined.
             i.glyphs[0].regions[0].outer.resize(2);
             i.glyphs[0].regions[0].holes.assign(501, square(0, 0, 0.1));
         },
         outlines},
        {"two-point outer ring", [](Input& i) { i.glyphs[0].regions[0].outer.resize(2); }, outline},
        {"two-point hole", [](Input& i) { i.glyphs[0].regions[0].holes[0].resize(2); }, outline},
        {"coordinate 200 and -200",
         [](Input& i) { i.glyphs[0].regions[0].outer = {{-200, -200}, {200, -200}, {200, 200}}; }, ok},
        {"x 200.001", [](Input& i) { i.glyphs[0].regions[0].outer[1].x = 200.001; }, outline},
        {"y -200.001 in a hole", [](Input& i) { i.glyphs[0].regions[0].holes[0][2].y = -200.001; }, outline},
        {"coordinate not a number", [&](Input& i) { i.glyphs[0].regions[0].outer[0].y = nan; }, outline},
        {"80,000 points over many glyphs",
         [](Input& i) {
             // 100 glyphs of 800 points make exactly 80,000, the largest accepted total. No single
             // glyph is near the limit, so the count has to run across glyphs.
             i.glyphs.clear();
             for (std::size_t g = 0; g < 100; ++g) i.glyphs.push_back(glyph_with_points(g, 800));
         },
         ok},
        {"80,001 points",
         [](Input& i) {
             i.glyphs.clear();
             for (std::size_t g = 0; g < 100; ++g) i.glyphs.push_back(glyph_with_points(g, 800));
             // Adds one harmless point at the origin to a glyph in the middle, making 80,001. The
             // point is in range and its ring is long enough, so only the running total can refuse
             // it.
             i.glyphs[57].regions[0].outer.push_back({0, 0});
         },
         outline},
        // order of the checks: glyph by glyph, the first breach wins
        {"a bad ring before a repeated name",
         [](Input& i) {
             // Glyph 0 has the bad ring and glyph 1 the repeated name. The outline text wins only
             // if glyph 0 is checked completely before the name of glyph 1 is looked at; checking
             // all names first would give the characters text.
             i.glyphs[0].regions[0].outer.resize(2);
             i.glyphs.push_back({"A", {}});
         },
         outline},
        {"too many regions before a bad ring",
         [](Input& i) {
             // Each of the 501 regions also has a one-point outer ring. The characters text shows
             // that the regions of a glyph are counted before their rings are read.
             i.glyphs[0].regions.assign(501, {{{0, 0}}, {}});
         },
         characters},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that no edit leaks into the next case.
        Input input = valid();
        c.change(input);
        // Copied after the edit, so the comparison below sees only what the validator itself might
        // alter.
        const Input before = input;
        EXPECT_EQ(keycap::validate(input), c.expected) << c.name;
        // Compared as text: a NaN coordinate is not equal to itself.
        EXPECT_EQ(common::dump_compact(keycap::to_json(input.glyphs)), common::dump_compact(keycap::to_json(before.glyphs)))
            << c.name << ": the check changed its input";
    }
}

// Pins the colour form on its own: a "#" and exactly six hexadecimal digits of either case.
// "#e8784g" and "##e8784" have the right length of seven and fail on a character, while most of
// the other bad texts fail on length.
TEST(KeycapInput, ColourForm) {
    for (const char* good : {"#e8784c", "#E8784C", "#000000", "#aBcDeF"}) EXPECT_TRUE(keycap::color(good)) << good;
    for (const char* bad : {"", "#", "#fff", "e8784c", "#e8784c ", " #e8784c", "#e8784g", "#e8784c0", "##e8784"})
        EXPECT_FALSE(keycap::color(bad)) << bad;
}

// Bad test JSON is recorded with EXPECT, because ASSERT cannot be used in a function that returns
// a value. The caller then goes on with a default Json instead of reading an empty optional.
common::Json parse(const std::string& text) {
    auto parsed = common::parse_json_strict(text);
    EXPECT_TRUE(parsed.value) << text << ": " << parsed.error;
    return parsed.value ? *parsed.value : common::Json();
}

// The bed of 180.5 shows that fractions survive the reading, and the upper-case text colour that
// letter case is kept.
const std::string kParams = R"({"mode":"kham","height":1,"bed":180.5,"gap":4,"baseColor":"#e8784c","textColor":"#FFFFFF"})";
const std::string kGlyph = R"({"name":"O","regions":[{"outer":[[0,0],[4,0],[4,4]],"holes":[[[1,1],[2,1],[2,2]]]}]})";

TEST(KeycapInput, ReadsObjectAndArrayFormsInAnyMix) {
    // Four spellings of one input. Objects may list their keys in any order, arrays go by
    // position, and the form can change at each level: the last text has an array at the top, an
    // array for the glyph and an object for the region, with holes ahead of outer. It also writes
    // 1.0 for 1, which must read as the same number.
    const std::vector<std::string> same = {
        R"({"parameters":)" + kParams + R"(,"glyphs":[)" + kGlyph + "]}",
        R"({"glyphs":[)" + kGlyph + R"(],"parameters":["kham",1,180.5,4,"#e8784c","#FFFFFF"]})",
        R"([)" + kParams + R"(,[["O",[[[[0,0],[4,0],[4,4]],[[[1,1],[2,1],[2,2]]]]]]]])",
        R"([)" + kParams + R"(,[["O",[{"holes":[[[1.0,1],[2,1.0],[2,2]]],"outer":[[0,0],[4,0],[4,4]]}]]]])",
    };
    for (const std::string& text : same) {
        Input input;
        ASSERT_EQ(keycap::read_input(parse(text), input), std::nullopt) << text;
        EXPECT_EQ(input.parameters.mode, "kham");
        EXPECT_EQ(input.parameters.height, 1);
        EXPECT_EQ(input.parameters.bed, 180.5);
        EXPECT_EQ(input.parameters.gap, 4);
        EXPECT_EQ(input.parameters.base_color, "#e8784c");
        EXPECT_EQ(input.parameters.text_color, "#FFFFFF");
        ASSERT_EQ(input.glyphs.size(), 1u);
        // Compares the whole glyph at once, so the order of points and the split between outer
        // ring and holes count too.
        EXPECT_EQ(input.glyphs[0], (Glyph{"O", {{{{0, 0}, {4, 0}, {4, 4}}, {{{1, 1}, {2, 1}, {2, 2}}}}}}));
    }
}

TEST(KeycapInput, RefusalsNameTheRecordOrTheKeyAndWhereItLies) {
    auto input_with = [](const std::string& params, const std::string& glyph) {
        return R"({"parameters":)" + params + R"(,"glyphs":[)" + glyph + "]}";
    };
    struct Case {
        std::string json;
        std::string message;
    };
    // A message says what was found and what was expected, then where. The path uses field names
    // even when the JSON is positional: true as the second item of the parameters array is
    // reported at parameters.height. List items add an index, so the second number of the first
    // point of the first hole ends in holes[0][0][1]. A fault in the top-level record has no path
    // at all.
    const std::vector<Case> cases = {
        {input_with(R"({"mode":"noi","height":1,"bed":180,"gap":4,"baseColor":"#e8784c","textColor":"#ffffff","size":3})",
                    kGlyph),
         "unknown field `size`, expected one of `mode`, `height`, `bed`, `gap`, `baseColor`, `textColor` at parameters"},
        {input_with(R"(["noi",1,180,4,"#e8784c","#ffffff",3])", kGlyph),
         "invalid length 7, expected struct Parameters with 6 elements at parameters"},
        {input_with(R"(["noi",1,180,4,"#e8784c"])", kGlyph),
         "invalid length 5, expected struct Parameters with 6 elements at parameters"},
        {input_with(R"({"mode":"noi","height":1,"bed":180,"gap":4,"baseColor":"#e8784c"})", kGlyph),
         "missing field `textColor` at parameters"},
        {input_with(R"({"mode":"noi","height":"1","bed":180,"gap":4,"baseColor":"#e8784c","textColor":"#ffffff"})",
                    kGlyph),
         "invalid type: string, expected a number at parameters.height"},
        {input_with(R"({"mode":1,"height":1,"bed":180,"gap":4,"baseColor":"#e8784c","textColor":"#ffffff"})", kGlyph),
         "invalid type: integer, expected a string at parameters.mode"},
        {input_with(R"(["noi",true,180,4,"#e8784c","#ffffff"])", kGlyph),
         "invalid type: boolean, expected a number at parameters.height"},
        {input_with(kParams, "7"), "invalid type: integer, expected struct Glyph at glyphs[0]"},
        {input_with(kParams, R"({"name":"O"})"), "missing field `regions` at glyphs[0]"},
        {input_with(kParams, R"({"name":"O","regions":{}})"),
         "invalid type: object, expected a list of regions at glyphs[0].regions"},
        {input_with(kParams, R"(["O",[[[[0,0],[1,0],[1,1]],[],3]]])"),
         "invalid length 3, expected struct Region with 2 elements at glyphs[0].regions[0]"},
        {input_with(kParams, R"(["O",[[[[0,0],[1,0,2],[1,1]],[]]]])"),
         "invalid length 3, expected a point [x, y] of 2 numbers at glyphs[0].regions[0].outer[1]"},
        {input_with(kParams, R"(["O",[[[[0,0],[1,0],{"x":1}],[]]]])"),
         "invalid type: object, expected a point [x, y] at glyphs[0].regions[0].outer[2]"},
        {input_with(kParams, R"(["O",[[[[0,0],[1,0],[1,1]],[[[0,"0"]]]]]])"),
         "invalid type: string, expected a number at glyphs[0].regions[0].holes[0][0][1]"},
        {R"({"parameters":)" + kParams + "}", "missing field `glyphs`"},
        {R"("keycaps")", "invalid type: string, expected struct Input"},
        {R"([1])", "invalid length 1, expected struct Input with 2 elements"},
        {R"({"parameters":)" + kParams + R"(,"glyphs":[],"extra":null})",
         "unknown field `extra`, expected one of `parameters`, `glyphs`"},
    };
    for (const Case& c : cases) {
        // Starts from a filled Input rather than an empty one, so that a read which clears or
        // partly fills the glyphs before refusing is noticed.
        Input input = valid();
        EXPECT_EQ(keycap::read_input(parse(c.json), input), c.message) << c.json;
        EXPECT_EQ(input.glyphs, valid().glyphs) << "a refused read changed its output";
    }
    // Called directly, a reader for an inner record treats that record as the top. The same
    // seven-item array therefore gives the same message without "at parameters".
    keycap::Parameters p;
    EXPECT_EQ(keycap::read_parameters(parse(R"(["noi",1,180,4,"#e8784c","#ffffff",0])"), p),
              "invalid length 7, expected struct Parameters with 6 elements");
    keycap::Region r;
    EXPECT_EQ(keycap::read_region(parse("null"), r), "invalid type: null, expected struct Region");
}

TEST(KeycapInput, ServesAsTheCommandArgumentReader) {
    // The parameters array has seven items where six are expected, so the reader refuses it and
    // the argument code has a message to wrap.
    const desktop::CallArgs call =
        parse(R"({"input":{"parameters":["noi",1,180,4,"#e8784c","#ffffff",7],"glyphs":[]}})");
    const desktop::Args args("build_local_keycaps", call);
    try {
        args.required_with<Input>("input", keycap::read_input);
        // Reached only if nothing was thrown; without it an accepted argument would let the test
        // pass silently.
        ADD_FAILURE() << "the argument was accepted";
    } catch (const desktop::ArgsError& e) {
        // The argument code puts the argument and command names in front and keeps the reader's
        // own text, path included, unchanged at the end.
        EXPECT_EQ(e.text,
                  "invalid args `input` for command `build_local_keycaps`: invalid length 7, expected struct "
                  "Parameters with 6 elements at parameters");
    }
}

}  // namespace
