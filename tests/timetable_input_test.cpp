// The timetable request as the build command reads and writes it, and the two built-in documents
// that give it its vocabulary.
#include "common/json.hpp"
#include "support/timetable_fixtures.hpp"
#include "timetable/input.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

using common::Json;
using timetable::input::Request;

// A text that does not parse marks the test as failed but does not stop it: the caller gets a null
// Json, and the message names the text at fault.
Json parsed(std::string_view text) {
    auto result = common::parse_json_strict(text);
    if (!result.value) ADD_FAILURE() << result.error << " in " << text;
    return result.value.value_or(Json());
}

// The expected settings and stickers are JSON text, parsed before they are compared, while the
// machine is compared as a plain string. A case that leaves them out expects the reader's
// defaults, and a case with a message never looks at them.
struct ReadCase {
    const char* what;
    const char* text;
    std::string message;  // empty: read as below
    const char* settings = "null";
    const char* machine = "bambu";
    const char* stickers = "null";
};

// In the array form the position decides the field: settings, machine, stickers. Trailing elements
// may be left out and take the same defaults as missing keys, but one to three elements are
// required.
const ReadCase kReads[] = {
    {"all three keys", R"({"stickers":{"a":[]},"machine":"u1","settings":{"x":1}})", "", R"({"x":1})", "u1",
     R"({"a":[]})"},
    {"no machine", R"({"settings":{},"stickers":[1]})", "", "{}", "bambu", "[1]"},
    {"no stickers", R"({"settings":{},"machine":"u1"})", "", "{}", "u1", "null"},
    {"stickers given as null", R"({"settings":{},"stickers":null})", "", "{}", "bambu", "null"},
    {"settings of any kind, judged later", R"({"settings":5})", "", "5"},
    {"the settings alone in an array", R"([{"a":1}])", "", R"({"a":1})"},
    {"an array of two", R"([{},"u1"])", "", "{}", "u1"},
    {"an array of three", R"([{},"xyz",{"b":[]}])", "", "{}", "xyz", R"({"b":[]})"},
    {"no settings", R"({"machine":"u1"})", "missing field `settings`"},
    {"a fourth key", R"({"settings":{},"machine":"u1","stickers":null,"extra":1})",
     "unknown field `extra`, expected one of `settings`, `machine`, `stickers`"},
    {"a machine that is no string", R"({"settings":{},"machine":1})", "invalid type: integer, expected a string"},
    {"a machine left null", R"({"settings":{},"machine":null})", "invalid type: null, expected a string"},
    {"an empty array", "[]", "invalid length 0, expected struct Request with 3 elements"},
    {"an array of four", R"([{},"u1",null,1])", "invalid length 4, expected struct Request with 3 elements"},
    {"a machine in an array that is no string", R"([{},false])", "invalid type: boolean, expected a string"},
    {"no record at all", R"("settings")", "invalid type: string, expected struct Request"},
};

TEST(TimetableRequest, ReadsBothFormsWithTheirDefaults) {
    for (const ReadCase& c : kReads) {
        Request request;
        // This mark serves both outcomes. After a refusal it must still be there, so the reader
        // may not store a machine before it has accepted the record; after a success without a
        // machine it must have been replaced by the default.
        request.machine = "untouched";
        auto message = timetable::input::read_request(parsed(c.text), request);
        if (!c.message.empty()) {
            // A text that was wrongly accepted shows up as "read" in the failure, instead of
            // dereferencing an empty optional.
            EXPECT_EQ(message.value_or("read"), c.message) << c.what;
            EXPECT_EQ(request.machine, "untouched") << c.what;
            continue;
        }
        // No message means the request was read. This one is fatal because the fields compared
        // below mean nothing after a refusal.
        ASSERT_FALSE(message) << c.what << ": " << *message;
        EXPECT_EQ(request.settings, parsed(c.settings)) << c.what;
        EXPECT_EQ(request.machine, c.machine) << c.what;
        EXPECT_EQ(request.stickers, parsed(c.stickers)) << c.what;
    }
}

// The parser itself refuses the repetition, so no value exists to hand to read_request, and the
// reader never has to choose between two machines.
TEST(TimetableRequest, ARepeatedKeyNeverReachesTheReader) {
    auto result = common::parse_json_strict(R"({"settings":{},"machine":"u1","machine":"bambu"})");
    EXPECT_FALSE(result.value);
    EXPECT_EQ(result.error, "duplicate key \"machine\"");
}

// The top level is not alphabetical, which would put machine first, while the objects inside are
// sorted. The input has both orders wrong on purpose, and 3.0 must keep its point.
TEST(TimetableRequest, IsWrittenInDeclaredOrderWithNestedKeysSorted) {
    Request request;
    ASSERT_FALSE(timetable::input::read_request(
        parsed(R"({"stickers":{"z":[],"y":1.5},"settings":{"b":1,"a":{"d":2,"c":3.0}},"machine":"u1"})"), request));
    const std::string bytes = R"({"settings":{"a":{"c":3.0,"d":2},"b":1},"machine":"u1","stickers":{"y":1.5,"z":[]}})";
    EXPECT_EQ(timetable::input::to_bytes(request), bytes);
    // The ordered form has to keep the declared order too, so that dumping it gives the same bytes
    // as writing the request directly.
    const common::OrderedJson value = timetable::input::to_json(request);
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"settings", "machine", "stickers"}));
    EXPECT_EQ(common::dump_compact(value), bytes);

    // Written with its defaults, a request read from the short form names them.
    Request short_form;
    // The accented letter is also expected as plain UTF-8, not as an escape sequence.
    ASSERT_FALSE(timetable::input::read_request(parsed(R"([{"k":"ệ"}])"), short_form));
    EXPECT_EQ(timetable::input::to_bytes(short_form), R"({"settings":{"k":"ệ"},"machine":"bambu","stickers":null})");
}

// The two requests differ in form, in key order at two depths and in whether the defaults are
// spelled out. The key of a build is the SHA-256 of these bytes, so a difference here would make
// the same request run again instead of being answered from the last build.
TEST(TimetableRequest, EqualRequestsGiveEqualBytes) {
    Request a, b;
    ASSERT_FALSE(timetable::input::read_request(parsed(R"({"settings":{"x":1,"y":[2,{"q":1,"p":2}]}})"), a));
    ASSERT_FALSE(timetable::input::read_request(parsed(R"([{"y":[2,{"p":2,"q":1}],"x":1},"bambu",null])"), b));
    EXPECT_EQ(timetable::input::to_bytes(a), timetable::input::to_bytes(b));
}

// The size a build checks before it copies and writes the request is the size of what it writes.
TEST(TimetableRequest, TheCountedSizeIsTheWrittenSize) {
    Request with_text;
    // Values whose written length is easy to miscount: letters of several bytes, bytes that are
    // not valid UTF-8, a negative zero and numbers with exponents. The counter must treat each one
    // just as the writer does.
    with_text.settings = Json{{"chu", "THỜI KHOÁ BIỂU"}, {"bad", std::string("a\xff\xfe")}, {"n", Json::array({-0.0, 1e308, 0.1, 3})}};
    with_text.machine = "u1";
    with_text.stickers = Json{{"a", Json::array({Json{{"color", "#ffffff"}, {"triangles", Json::array({0.5, -2, 1e-7})}}})}};
    Request defaults;
    ASSERT_FALSE(timetable::input::read_request(parsed(R"([{"k":"ệ"}])"), defaults));
    for (const Request* r : {&with_text, &defaults})
        EXPECT_EQ(timetable::input::written_size(*r), timetable::input::to_bytes(*r).size()) << timetable::input::to_bytes(*r);
}

// ---- the documents ----

Json catalog() { return parsed(timetable::input::catalog_text()); }
// Both documents go through the strict parser, so a repeated key in either would fail the tests
// that use it.
Json rules() { return parsed(timetable::input::rules_text()); }

// Every settings key as a rule key ("buoi.soTiet"), with its default; arrays of objects give the
// keys of their first element.
void rule_keys(const Json& value, const std::string& prefix, std::map<std::string, Json>& out) {
    // A container is entered under its own name before its members are, so both "buoi" and
    // "buoi.soTiet" become keys. The emptiness test must come before the look at the first
    // element.
    for (const auto& [key, member] : value.items()) {
        const std::string name = prefix.empty() ? key : prefix + "." + key;
        out[name] = member;
        if (member.is_object()) rule_keys(member, name, out);
        if (member.is_array() && !member.empty() && member[0].is_object()) rule_keys(member[0], name, out);
    }
}

TEST(TimetableDocuments, AreTheCatalogAndRulesTheRequestNeeds) {
    // The exact sizes pin the embedded texts: any edit that changes their length, even in white
    // space, has to be matched here.
    EXPECT_EQ(timetable::input::catalog_text().size(), 9428u);
    EXPECT_EQ(timetable::input::rules_text().size(), 5653u);
    const Json c = catalog(), r = rules();
    std::vector<std::string> top;
    for (const auto& [key, value] : c.items()) top.push_back(key);
    EXPECT_EQ(top, (std::vector<std::string>{"defaults", "fonts"}));
    EXPECT_EQ(r.at("ranges").size(), 60u);
    EXPECT_EQ(r.at("enums").size(), 13u);

    std::map<std::string, Json> keys;
    rule_keys(c.at("defaults"), "", keys);
    for (const auto& [key, range] : r.at("ranges").items()) {
        // Fatal, because the lookup with brackets below would otherwise add a null entry for an
        // unknown key.
        ASSERT_TRUE(keys.count(key)) << "range of no settings key: " << key;
        // A range only makes sense for a number. Its bounds must be written as 1.0 and not 1,
        // since the parser stores the latter as an integer.
        EXPECT_TRUE(keys[key].is_number()) << key;
        for (const char* bound : {"min", "max", "step"})
            EXPECT_TRUE(range.at(bound).is_number_float()) << key << "." << bound << " is written without a point";
    }
    std::size_t empty_lists = 0;
    for (const auto& [key, words] : r.at("enums").items()) {
        ASSERT_TRUE(keys.count(key)) << "word list of no settings key: " << key;
        // The stud count's default is a number, so its word list never applies.
        EXPECT_EQ(keys[key].is_string(), key != "ngam.lego.soNut") << key;
        // Adds one for each list without words. Their total must equal the number of font
        // settings, whose allowed values come from the catalog's fonts instead.
        empty_lists += words.empty();
    }
    EXPECT_EQ(empty_lists, timetable::input::kFontSettings.size());
}

TEST(TimetableDocuments, EveryFontSettingNamesAFontAndTheFontsAreDistinct) {
    const Json c = catalog();
    std::set<std::string> codes, files;
    std::size_t without_diacritics = 0;
    for (const Json& font : c.at("fonts")) {
        // The insertion reports false for a code already seen, so a duplicate fails at the font
        // that repeats it.
        EXPECT_TRUE(codes.insert(font.at("ma").get<std::string>()).second) << font.dump();
        EXPECT_TRUE(files.insert(font.at("tep").get<std::string>()).second) << font.dump();
        // A font without the flag counts as false, so only those that set it add to the total.
        without_diacritics += font.value("khongDau", false);
    }
    EXPECT_EQ(without_diacritics, 8u);
    for (std::string_view setting : timetable::input::kFontSettings) {
        const Json* value = timetable::input::find(c.at("defaults"), setting);
        // The pointer is tested before it is used, and a missing setting ends the test here.
        ASSERT_TRUE(value && value->is_string()) << setting;
        EXPECT_TRUE(codes.count(value->get<std::string>())) << setting;
    }
}

// The build takes each catalog font from the character font pack by its file name; the pack is
// written from this list, so a name missing from it is a font no board can be built with.
TEST(TimetableDocuments, EveryCatalogFontIsInTheCharacterFontPack) {
    // Read from the source tree and not from the embedded documents, so the test needs the sources
    // present when it runs.
    const auto list_path = std::filesystem::path(VARNOK_SOURCE_DIR) / "tools" / "fonts-characters.json";
    std::ifstream in(list_path, std::ios::binary);
    ASSERT_TRUE(in) << list_path;
    const Json list = parsed(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::set<std::string> packed;
    for (const Json& entry : list.at("fonts")) packed.insert(entry.at("name").get<std::string>());
    const Json c = catalog();
    // Missing names are gathered into one string, so a single failure lists them all.
    std::string missing;
    for (const Json& font : c.at("fonts"))
        if (!packed.count(font.at("tep").get<std::string>())) missing += " " + font.at("tep").get<std::string>();
    EXPECT_EQ(missing, "") << "catalog fonts the pack lacks";
}

}  // namespace
