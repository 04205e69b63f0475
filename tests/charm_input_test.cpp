// Reading the charm records from JSON (object and array forms, defaults, refusals) and the
// three-stage check every charm build runs first.
#include "charm/input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using charm::Input;
using common::Json;

// Reads charm settings and glyphs from JSON and runs the checks on the values, mostly from tables
// of rows. The two JSON builders give the smallest accepted request, and each row bends one piece
// of it. Reading and checking are separate steps: read_parameters and read_input judge types, keys
// and array lengths, while check_parameters judges ranges and words on an Input already filled.
// All three answer with an optional text, where empty means accepted, so ASSERT_FALSE on a call
// demands success.
Json parameters_json() {
    return {{"mode", "noi"}, {"height", 1}, {"bed", 180}, {"gap", 4}, {"baseColor", "#e8784c"}, {"textColor", "#ffffff"},
            {"size", 14}};
}

// A triangle without holes, enough to pass the checks unchanged. Json::array is spelled out
// because a braced list of pairs that begin with a string becomes an object, as the parameters
// above do.
Json glyph_json() {
    return {{"name", "A"}, {"regions", Json::array({{{"outer", {{-2, -2}, {2, -2}, {0, 2}}}, {"holes", Json::array()}}})}};
}

// The expected numbers are written as the same decimal literals a reader would use, so exact
// comparison works even for 1.6 and 0.8. The reading tests below lean on these values whenever a
// field is left out.
TEST(CharmInput, DefaultsAreTheTablesOnes) {
    const charm::Shape shape;
    EXPECT_EQ(shape.dang, "om");
    EXPECT_EQ(shape.le, 1.6);
    EXPECT_EQ(shape.han, 0.8);
    EXPECT_EQ(shape.R, 0);
    EXPECT_EQ(shape.bo_goc, 2);
    EXPECT_EQ(shape.day, 8);
    EXPECT_EQ(shape.cao, 0.8);
    EXPECT_FALSE(shape.up_mat);
    const charm::Hole& hole = shape.lo;
    EXPECT_EQ(hole.d, 4);
    EXPECT_EQ(hole.hinh, "tron");
    EXPECT_EQ(hole.goc, 0);
    EXPECT_EQ(hole.lech, 0);
    EXPECT_EQ(hole.lech_z, 0);
    EXPECT_EQ(hole.slot, 0);
    EXPECT_EQ(hole.huong_slot, "ngang");
    EXPECT_EQ(hole.vat, 0.6);
}

// The rows fix the rules of the two forms. Shape and Hole may come as arrays of any length up to
// their field count, with the rest at their defaults: the refused arrays hold ten elements for
// nine fields and nine for eight. Parameters need at least the seven required values, and charm is
// an optional eighth. A null, a text in place of a number and an unknown key are refused, not
// replaced by a default.
TEST(CharmInput, ReadingTable) {
    struct Case {
        const char* name;
        Json parameters;
        bool ok;
        // Looks at the values read in an accepted row; refused rows pass nullptr, and calling that
        // empty function would throw.
        std::function<void(const charm::Parameters&)> check;
        const char* message_part = "";  // a piece of the refusal that says what was wrong
    };
    // Starts from accepted parameters, so a refusal can only come from the charm value put in.
    auto with_charm = [](Json shape) {
        Json p = parameters_json();
        p["charm"] = std::move(shape);
        return p;
    };
    // The lambdas that capture by reference read this object when the loop runs, so it must be
    // declared before the table and live as long.
    const charm::Shape defaults;
    const std::vector<Case> cases = {
        {"no charm: every default", parameters_json(), true, [&](const charm::Parameters& p) { EXPECT_EQ(p.charm, defaults); }},
        {"empty object", with_charm(Json::object()), true, [&](const charm::Parameters& p) { EXPECT_EQ(p.charm, defaults); }},
        {"empty array", with_charm(Json::array()), true, [&](const charm::Parameters& p) { EXPECT_EQ(p.charm, defaults); }},
        {"array of tron and 2", with_charm({"tron", 2}), true,
         [&](const charm::Parameters& p) {
             // Position gives the meaning: the first element is dang and the second le. Everything
             // behind them must still equal a fresh Shape, which the comparison of the whole
             // struct covers.
             charm::Shape want;
             want.dang = "tron";
             want.le = 2;
             EXPECT_EQ(p.charm, want);
         }},
        {"an integer day", with_charm({{"day", 8}}), true, [](const charm::Parameters& p) { EXPECT_EQ(p.charm.day, 8.0); }},
        {"a hole by position", with_charm({{"lo", {0, "giot", 90}}}), true,
         [](const charm::Parameters& p) {
             EXPECT_EQ(p.charm.lo.d, 0);
             EXPECT_EQ(p.charm.lo.hinh, "giot");
             EXPECT_EQ(p.charm.lo.goc, 90);
             // The array ends after goc, so vat, the last field, shows that the tail keeps its
             // default.
             EXPECT_EQ(p.charm.lo.vat, 0.6);
         }},
        {"every hole field by name", with_charm({{"lo", {{"d", 3}, {"hinh", "giot"}, {"goc", -45}, {"lech", 1.5}, {"lechZ", -0.5},
                                                         {"slot", 2}, {"huongSlot", "doc"}, {"vat", 0}}}}),
         true,
         [](const charm::Parameters& p) {
             // Filled in declaration order, which is also the order of the array form; swapping
             // two number fields of Hole would still compile but change the meaning here.
             const charm::Hole want{3, "giot", -45, 1.5, -0.5, 2, "doc", 0};
             EXPECT_EQ(p.charm.lo, want);
         }},
        {"upMat true", with_charm({{"upMat", true}}), true, [](const charm::Parameters& p) { EXPECT_TRUE(p.charm.up_mat); }},
        {"day null", with_charm({{"day", nullptr}}), false, nullptr, "charm.day"},
        {"day as text", with_charm({{"day", "8"}}), false, nullptr, "expected a number"},
        {"upMat 1", with_charm({{"upMat", 1}}), false, nullptr, "upMat"},
        {"an undeclared key beside dang", with_charm({{"dang", "tron"}, {"mau", 1}}), false, nullptr, "`mau`"},
        {"an undeclared key in the hole", with_charm({{"lo", {{"duongKinh", 4}}}}), false, nullptr, "`duongKinh`"},
        {"charm of another type", with_charm("om"), false, nullptr, "struct Shape"},
        {"a hole array too long", with_charm({{"lo", {4, "tron", 0, 0, 0, 0, "ngang", 0.6, 1}}}), false, nullptr, "struct Hole"},
        {"a shape array too long", with_charm({"om", 1.6, 0.8, 0, 2, 8, 0.8, false, Json::object(), 1}), false, nullptr,
         "struct Shape"},
        {"parameters without size", [] { Json p = parameters_json(); p.erase("size"); return p; }(), false, nullptr, "`size`"},
        {"parameters as seven elements", {"noi", 1, 180, 4, "#e8784c", "#ffffff", 14}, true,
         [&](const charm::Parameters& p) {
             EXPECT_EQ(p.size, 14);
             EXPECT_EQ(p.charm, defaults);
         }},
        {"parameters as eight elements", {"kham", 1, 180, 4, "#e8784c", "#ffffff", 14, {"vuong"}}, true,
         [](const charm::Parameters& p) {
             EXPECT_EQ(p.mode, "kham");
             // The charm here is an array of one element. A bare text in its place is refused, as
             // the row with "om" shows.
             EXPECT_EQ(p.charm.dang, "vuong");
         }},
        {"parameters as six elements", {"noi", 1, 180, 4, "#e8784c", "#ffffff"}, false, nullptr, "struct Parameters"},
        {"parameters as nine elements", {"noi", 1, 180, 4, "#e8784c", "#ffffff", 14, Json::object(), 1}, false, nullptr,
         "struct Parameters"},
        {"parameters as a number", 5, false, nullptr, "struct Parameters"},
    };
    for (const Case& c : cases) {
        // A new target for each row, so that no value read by an earlier row can pass for a
        // default.
        charm::Parameters out;
        std::optional<std::string> refused = charm::read_parameters(c.parameters, out);
        // Prints the refusal only when there is one; reading an empty optional would be undefined
        // behaviour.
        EXPECT_EQ(!refused, c.ok) << c.name << (refused ? ": " + *refused : std::string());
        if (c.ok && !refused && c.check) c.check(out);
        // Searches for a piece of the text, so the wording around it may change. A row accepted by
        // mistake is already reported above and has no text to search.
        if (!c.ok && refused) EXPECT_NE(refused->find(c.message_part), std::string::npos) << c.name << ": " << *refused;
    }
}

TEST(CharmInput, TheWholeInputReadsInBothForms) {
    Input from_object, from_array;
    ASSERT_FALSE(charm::read_input({{"parameters", parameters_json()}, {"glyphs", Json::array({glyph_json()})}}, from_object));
    // The array form holds exactly two elements, the parameters and then the glyphs.
    ASSERT_FALSE(charm::read_input(Json::array({parameters_json(), Json::array({glyph_json()})}), from_array));
    EXPECT_EQ(from_object.glyphs, from_array.glyphs);
    ASSERT_EQ(from_object.glyphs.size(), 1u);
    EXPECT_EQ(from_object.glyphs[0].regions[0].outer.size(), 3u);

    Input untouched;
    // 99 serves as a marker: the bad requests that carry parameters have size 14, so a reader that
    // wrote into its target before it found the fault would leave 14 here.
    untouched.parameters.size = 99;
    // One element too few, one too many, a missing glyphs key and a value that is neither object
    // nor array.
    for (const Json& bad : {Json::array({parameters_json()}), Json::array({parameters_json(), Json::array(), 1}),
                            Json({{"parameters", parameters_json()}}), Json("input")}) {
        std::optional<std::string> refused = charm::read_input(bad, untouched);
        ASSERT_TRUE(refused) << bad.dump();
        EXPECT_EQ(untouched.parameters.size, 99) << "a refused reading leaves the target as it was";
    }
    // The first glyph is good and the second has a number for its regions, so the path must name
    // index 1, counted from 0.
    std::optional<std::string> refused = charm::read_input(
        {{"parameters", parameters_json()}, {"glyphs", Json::array({glyph_json(), {{"name", "B"}, {"regions", 3}}})}}, untouched);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("glyphs[1]"), std::string::npos) << *refused;

    // The glyph reader's refusal is placed at the glyph it came from; a key that itself holds
    // " at " stays as it was written.
    const Json odd_key = {{"name", "C"}, {"regions", Json::array()}, {"nhan at x", 1}};
    // The same trap one level deeper: the region's own path has to be joined to the glyph's,
    // giving glyphs[0].regions[0].
    const Json odd_region_key = {{"name", "D"}, {"regions", Json::array({{{"outer", Json::array()}, {"holes", Json::array()}, {"lo at y", 1}}})}};
    struct Where {
        Json glyph;
        const char* expected;
    };
    for (const Where& w : {Where{odd_key, "unknown field `nhan at x`, expected one of `name`, `regions` at glyphs[0]"},
                           Where{odd_region_key, "unknown field `lo at y`, expected one of `outer`, `holes` at glyphs[0].regions[0]"}}) {
        std::optional<std::string> placed =
            charm::read_input({{"parameters", parameters_json()}, {"glyphs", Json::array({w.glyph})}}, untouched);
        ASSERT_TRUE(placed);
        // Compares the full text, because a search for a piece would miss a path put in the wrong
        // place. Splitting at the first " at " would cut the key `nhan at x` in two.
        EXPECT_EQ(*placed, w.expected);
    }
}

// Pairs of rows stand on both sides of a limit: size 3 and 40 pass while 2.99 and 40.01 do not, so
// the limits themselves are allowed. Rows with two faults fix the order of the stages. Bed 50 with
// size 1 answers the keycap message, and size 50 with dang "sao" answers the range message before
// the word is judged.
TEST(CharmInput, CheckTable) {
    // A NaN compares false with everything, so a check written as "below the minimum or above the
    // maximum" would let it through; the row with nan guards against that form.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<std::string> ok;
    const std::string range = charm::kBadSettings, kind = charm::kBadKind, keycap_settings = keycap::kBadSettings;
    struct Case {
        const char* name;
        // Works on the filled Input, not on its JSON, because JSON has no way to write a NaN or an
        // infinity.
        std::function<void(Input&)> change;
        std::optional<std::string> expected;
    };
    // Words are matched exactly: a capital letter, an accent or a trailing space is enough for a
    // refusal. Fields that shape nothing under the chosen form are still held to their range. A
    // glyph list that repeats a name is refused with the keycap check's message about characters.
    const std::vector<Case> cases = {
        {"the defaults", [](Input&) {}, ok},
        {"size 3", [](Input& i) { i.parameters.size = 3; }, ok},
        {"size 40", [](Input& i) { i.parameters.size = 40; }, ok},
        {"size 2.99", [](Input& i) { i.parameters.size = 2.99; }, range},
        {"size 40.01", [](Input& i) { i.parameters.size = 40.01; }, range},
        {"size not a number", [&](Input& i) { i.parameters.size = nan; }, range},
        {"goc -360", [](Input& i) { i.parameters.charm.lo.goc = -360; }, ok},
        {"goc 360", [](Input& i) { i.parameters.charm.lo.goc = 360; }, ok},
        {"goc 360.5", [](Input& i) { i.parameters.charm.lo.goc = 360.5; }, range},
        {"lech -50", [](Input& i) { i.parameters.charm.lo.lech = -50; }, ok},
        {"d 0: no hole", [](Input& i) { i.parameters.charm.lo.d = 0; }, ok},
        {"d -0", [](Input& i) { i.parameters.charm.lo.d = -0.0; }, ok},
        {"d 20.1", [](Input& i) { i.parameters.charm.lo.d = 20.1; }, range},
        {"vat 5", [](Input& i) { i.parameters.charm.lo.vat = 5; }, ok},
        {"vat infinite", [&](Input& i) { i.parameters.charm.lo.vat = inf; }, range},
        {"R 50.5, though it shapes nothing", [](Input& i) { i.parameters.charm.R = 50.5; }, range},
        {"cao 0.1, though it shapes nothing", [](Input& i) { i.parameters.charm.cao = 0.1; }, range},
        {"le -0.1", [](Input& i) { i.parameters.charm.le = -0.1; }, range},
        {"han 5.1", [](Input& i) { i.parameters.charm.han = 5.1; }, range},
        {"boGoc 20.5", [](Input& i) { i.parameters.charm.bo_goc = 20.5; }, range},
        {"day 0.4", [](Input& i) { i.parameters.charm.day = 0.4; }, range},
        {"lechZ 21", [](Input& i) { i.parameters.charm.lo.lech_z = 21; }, range},
        {"slot -1", [](Input& i) { i.parameters.charm.lo.slot = -1; }, range},
        {"dang Tron", [](Input& i) { i.parameters.charm.dang = "Tron"; }, kind},
        {"dang tròn", [](Input& i) { i.parameters.charm.dang = "tròn"; }, kind},
        {"hinh vuong", [](Input& i) { i.parameters.charm.lo.hinh = "vuong"; }, kind},
        {"huongSlot doc", [](Input& i) { i.parameters.charm.lo.huong_slot = "doc"; }, ok},
        {"huongSlot ngang ", [](Input& i) { i.parameters.charm.lo.huong_slot = "ngang "; }, kind},
        {"ranges before kinds", [](Input& i) { i.parameters.size = 50; i.parameters.charm.dang = "sao"; }, range},
        {"an unknown mode is the keycap check's", [](Input& i) { i.parameters.mode = "Noi"; }, keycap_settings},
        {"the keycap check before the ranges", [](Input& i) { i.parameters.bed = 50; i.parameters.size = 1; }, keycap_settings},
        {"glyph names as the keycap check reads them", [](Input& i) { i.glyphs.push_back(i.glyphs[0]); },
         std::string(keycap::kBadCharacters)},
    };
    for (const Case& c : cases) {
        Input input;
        // Every row reads its own Input again, so a change such as the doubled glyph does not
        // carry over into the next row.
        ASSERT_FALSE(charm::read_input({{"parameters", parameters_json()}, {"glyphs", Json::array({glyph_json()})}}, input));
        c.change(input);
        // Compares two optionals: an accepted row needs both to be empty, and a refused row needs
        // exactly the expected message, so a refusal from the wrong stage fails as well.
        EXPECT_EQ(charm::check_parameters(input), c.expected) << c.name;
    }
}

}  // namespace
