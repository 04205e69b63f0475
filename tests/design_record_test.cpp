// The envelope check of design records and the file names it guards.
#include "storage/design_record.hpp"
#include "support/design_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using storage::designs::DesignKey;
using testing_support::design_record;
using testing_support::kDesignId;
using testing_support::parse;

TEST(DesignEnvelope, Rules) {
    struct Case {
        const char* what;
        // Changes a good record in place. Rows about the id or the revision set the envelope and
        // the inner document together, so that the record fails for the rule named and not because
        // the two copies differ; the rows ending in "other" make them differ on purpose.
        std::function<void(common::Json&)> edit;
        bool ok;
    } cases[] = {
        {"as the page sends it", [](common::Json&) {}, true},
        {"text kind", [](common::Json& r) { r["kind"] = "text"; }, true},
        {"manufacturing kind", [](common::Json& r) { r["kind"] = "manufacturing"; }, true},
        {"capital kind", [](common::Json& r) { r["kind"] = "Maker"; }, false},
        {"unknown kind", [](common::Json& r) { r["kind"] = "scad"; }, false},
        {"upper-case id", [](common::Json& r) { r["id"] = r["document"]["id"] = "67E55044-10B1-426F-9247-BB680E5FE0C8"; }, true},
        {"id without hyphens", [](common::Json& r) { r["id"] = r["document"]["id"] = "67e5504410b1426f9247bb680e5fe0c8"; }, false},
        {"id not a string", [](common::Json& r) { r["id"] = 7; }, false},
        {"offset +07:00", [](common::Json& r) { r["updatedAt"] = "2024-05-01T15:30:00+07:00"; }, true},
        {"not a date-time", [](common::Json& r) { r["updatedAt"] = "hôm qua"; }, false},
        {"no date-time", [](common::Json& r) { r.erase("updatedAt"); }, false},
        {"empty name", [](common::Json& r) { r["name"] = ""; }, true},
        {"name of 720 bytes", [](common::Json& r) { r["name"] = std::string(720, 'n'); }, true},
        {"name of 721 bytes", [](common::Json& r) { r["name"] = std::string(721, 'n'); }, false},
        {"name missing", [](common::Json& r) { r.erase("name"); }, false},
        {"revision 0", [](common::Json& r) { r["revision"] = r["document"]["revision"] = 0; }, true},
        {"revision negative", [](common::Json& r) { r["revision"] = r["document"]["revision"] = -1; }, false},
        {"revision 3.0 in both", [](common::Json& r) { r["revision"] = r["document"]["revision"] = 3.0; }, false},
        {"document revision 3.0", [](common::Json& r) { r["document"]["revision"] = 3.0; }, false},
        {"document revision other", [](common::Json& r) { r["document"]["revision"] = 4; }, false},
        {"document revision missing", [](common::Json& r) { r["document"].erase("revision"); }, false},
        {"document id other", [](common::Json& r) { r["document"]["id"] = "00000000-0000-4000-8000-000000000000"; }, false},
        {"schemaVersion 1.0", [](common::Json& r) { r["document"]["schemaVersion"] = 1.0; }, false},
        {"schemaVersion 2", [](common::Json& r) { r["document"]["schemaVersion"] = 2; }, false},
        {"document not an object", [](common::Json& r) { r["document"] = common::Json::array(); }, false},
        {"extra keys kept", [](common::Json& r) { r["extra"] = {{"any", "thing"}}; }, true},
        {"not an object", [](common::Json& r) { r = common::Json::array(); }, false},
    };
    for (const Case& c : cases) {
        // A fresh record for each row keeps one edit from leaking into the next.
        common::Json record = design_record();
        c.edit(record);
        storage::Status result = storage::designs::valid(record);
        if (c.ok) {
            // No value means that the record passed; a status holds something just when there is
            // an error.
            EXPECT_EQ(result, std::nullopt) << c.what;
        } else {
            // Every refusal gives the same code and text, so the answer does not tell which rule
            // failed. The label of the row is what identifies it. Numbers are checked by type as
            // well as by value: 3.0 is refused as a revision even when both copies hold it, and so
            // is 1.0 as a schema version. The name limit is met exactly at 720 bytes and broken at
            // 721.
            EXPECT_EQ(result, storage::StoreError("INVALID_DESIGN", "Thiết kế không hợp lệ.")) << c.what;
        }
    }
}

TEST(DesignEnvelope, RevisionBeyond64BitsIsRefused) {
    std::string text = design_record().dump();
    for (std::size_t at; (at = text.find(":3")) != std::string::npos;) text.replace(at, 2, ":18446744073709551616");
    EXPECT_TRUE(storage::designs::valid(parse(text)).has_value());
}

TEST(DesignEnvelope, StrictEqualityOfNumbers) {
    using storage::designs::same_json;
    // The JSON library stores a parsed 3 as unsigned and an int of 3 as signed. The comparison
    // must look past that, or a record built in code would differ from the same record read from
    // text.
    EXPECT_TRUE(same_json(parse("3"), common::Json(3)));  // unsigned as read, signed as built
    // The library's own equality converts an integer to floating point and would call these equal,
    // so same_json has to compare the kind of number too.
    EXPECT_FALSE(same_json(parse("3"), parse("3.0")));
    // Both numbers have the same 64 bits, all ones. A comparison that casts one side to the
    // other's type would take them for equal.
    EXPECT_FALSE(same_json(parse("-1"), parse("18446744073709551615")));
    EXPECT_TRUE(same_json(parse(R"({"a":[1,2.5]})"), parse(R"({"a":[1,2.5]})")));
    // The rule about integers and fractions holds inside objects and arrays, not just at the top.
    EXPECT_FALSE(same_json(parse(R"({"a":[1,2]})"), parse(R"({"a":[1,2.0]})")));
}

TEST(DesignFileNames, OnlyKindAndUuidMakeAName) {
    EXPECT_EQ(storage::designs::file_name({"maker", kDesignId}), "maker-" + kDesignId + ".json");
    // Reading a name back is the inverse of making one: the kind and the id return as separate
    // fields.
    EXPECT_EQ(storage::designs::key_of_file_name("manufacturing-" + kDesignId + ".json"),
              (DesignKey{"manufacturing", kDesignId}));
    // Each name is one step away from a good one: a suffix added or missing, a capital in the
    // kind, another separator, or an id short of one digit by substr(1). Just the exact form may
    // yield a key.
    for (const std::string& name : std::vector<std::string>{".kvr-write-AbC123.tmp", "maker-" + kDesignId + ".json.tmp", "maker-" + kDesignId,
                             "Maker-" + kDesignId + ".json", "maker_" + kDesignId + ".json", "notes.json",
                             "maker-../../x.json", "maker-" + kDesignId.substr(1) + ".json", ".json"}) {
        EXPECT_EQ(storage::designs::key_of_file_name(name), std::nullopt) << name;
    }
    for (auto [kind, id] : {std::pair<std::string, std::string>{"maker", "../../../etc/passwd"},
                            {"../maker", kDesignId},
                            {"maker", kDesignId + "/"},
                            {"", kDesignId}}) {
        // Both halves become part of a file name, so a slash or dots in either one must be refused
        // before a path is built. An empty kind is refused as well.
        EXPECT_FALSE(storage::designs::is_design_key(kind, id)) << kind << " " << id;
    }
}

}  // namespace
