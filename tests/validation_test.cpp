// The one project check: every rule with its message, in the order the rules are looked at, and
// the normal form it answers.
#include "storage/validation.hpp"
#include "support/project_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::parse_json;
using testing_support::project;
using testing_support::value_of;
using Edit = std::function<void(common::Json&)>;

// Messages are compared whole, so a change of wording in the validator has to be made here too.
// The rows refer to these constants, and the test also uses kSchema itself to choose the expected
// error code.
const char* const kSchema = "Phiên bản dự án chưa được hỗ trợ.";
const char* const kId = "Mã dự án không hợp lệ.";
const char* const kRevision = "Revision không hợp lệ.";
const char* const kTime = "Thời gian không hợp lệ.";
const char* const kUnit = "Đơn vị hoặc sản phẩm không được hỗ trợ.";
const char* const kName = "Tên dự án phải có 1–80 ký tự.";
const char* const kText = "Nội dung phải có 1–40 ký tự, không xuống dòng.";
const char* const kNumber = "Thông số phải là số.";
const char* const kBounds = "Thông số nằm ngoài giới hạn.";
const char* const kFont = "Font chưa được hỗ trợ.";
const char* const kColour = "Màu không hợp lệ.";

// The edits capture by value, because they are kept in the table and run long after the builder
// has returned. The key is kept as a pointer, which is fine for the string literals passed here.
Edit set(const char* key, common::Json value) {
    return [=](common::Json& p) { p[key] = value; };
}
Edit drop(const char* key) {
    return [=](common::Json& p) { p.erase(key); };
}
Edit param(const char* key, common::Json value) {
    return [=](common::Json& p) { p["parameters"][key] = value; };
}
Edit both(Edit a, Edit b) {
    // Applies a first and b second, so b wins if both touch the same key.
    return [=](common::Json& p) { a(p), b(p); };
}
// Here n counts copies, not bytes: a letter with a separate accent repeated 80 times gives 80
// visible characters but many more bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Rows with two faults pin down the order of the rules: the message must belong to the rule that
// is looked at first.
TEST(ProjectValidation, EveryRuleAndItsMessage) {
    struct Case {
        const char* name;
        Edit edit;
        const char* message;  // nullptr: accepted
    };
    // Eighty of these are 160 code points and 240 bytes, yet the name is accepted, so the limit is
    // applied after composing.
    const std::string o_acute = "o\xCC\x81";  // o + U+0301, one character once composed
    // Whole numbers are judged by their JSON type: 1.0 and 3.0 are refused for schemaVersion and
    // revision. A name is trimmed before it is judged, so its final line feed is accepted, while
    // the same ending in the text is refused. The name of 81 letters has 85 characters with its
    // blanks and is still one too long once trimmed. Missing parameters give the text message, as
    // the text is the first parameter looked at.
    const std::vector<Case> cases = {
        {"the fixture", [](common::Json&) {}, nullptr},
        // schemaVersion comes first, whatever else is wrong.
        {"schemaVersion 2 before a bad id", both(set("schemaVersion", 2), set("id", "x")), kSchema},
        {"schemaVersion 1.0", set("schemaVersion", 1.0), kSchema},
        {"schemaVersion as text", set("schemaVersion", "1"), kSchema},
        {"schemaVersion missing", drop("schemaVersion"), kSchema},
        {"not an object at all", [](common::Json& p) { p = common::Json::array({1}); }, kSchema},
        {"id not a UUID", set("id", "not-a-uuid-but-thirty-six-chars-long"), kId},
        {"id of 32 digits", set("id", "3f2b8c1e5d4a4e6f9a0b1c2d3e4f5a6b"), kId},
        {"id in braces", set("id", "{3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b}"), kId},
        {"id a number", set("id", 7), kId},
        {"upper-case id digits", set("id", "3F2B8C1E-5D4A-4E6F-9A0B-1C2D3E4F5A6B"), nullptr},
        {"revision 0", set("revision", 0), nullptr},
        {"revision 2^53 - 1", set("revision", 9007199254740991ull), nullptr},
        {"revision 2^53", set("revision", 9007199254740992ull), kRevision},
        {"revision negative", set("revision", -1), kRevision},
        {"revision with a fraction part", set("revision", 3.0), kRevision},
        {"revision as text", set("revision", "3"), kRevision},
        {"updatedAt with fraction", set("updatedAt", "2024-05-01T08:30:00.125Z"), nullptr},
        {"updatedAt lower-case z", set("updatedAt", "2024-05-01T08:30:00z"), kTime},
        {"updatedAt with an offset", set("updatedAt", "2024-05-01T08:30:00+07:00"), kTime},
        {"updatedAt not a date", set("updatedAt", "2024-02-30T08:30:00Z"), kTime},
        {"updatedAt empty", set("updatedAt", ""), kTime},
        {"unit cm", set("unit", "cm"), kUnit},
        {"product keycap", set("product", "keycap"), kUnit},
        {"name empty after trimming", set("name", " \t\u3000"), kName},
        {"name of 80 characters", set("name", repeat("ộ", 80)), nullptr},
        {"name of 81 characters after trimming", set("name", "  " + repeat("a", 81) + "  "), kName},
        {"name of 80 decomposed characters counts 80", set("name", repeat(o_acute, 80)), nullptr},
        {"name with a tab inside", set("name", "a\tb"), kName},
        {"name with U+0085 inside", set("name", "a\xC2\x85" "b"), kName},
        {"name ending in a line feed is trimmed", set("name", "Tên\n"), nullptr},
        {"name not a text", set("name", 5), kName},
        {"text ending in a line feed", param("text", "Xin chào\n"), kText},
        {"text of 40 characters", param("text", repeat("ữ", 40)), nullptr},
        {"text of 41 characters", param("text", repeat("a", 41)), kText},
        {"text only blanks", param("text", "   "), kText},
        {"parameters missing", drop("parameters"), kText},
        {"widthMm 20, baseThicknessMm 8", both(param("widthMm", 20), param("baseThicknessMm", 8)), nullptr},
        {"widthMm 120", param("widthMm", 120), nullptr},
        {"widthMm 19.99", param("widthMm", 19.99), kBounds},
        {"widthMm as text", param("widthMm", "50"), kNumber},
        {"widthMm missing", [](common::Json& p) { p["parameters"].erase("widthMm"); }, kNumber},
        // Each number is looked at for both rules before the next one.
        {"widthMm out of bounds before a text thickness", both(param("widthMm", 121), param("baseThicknessMm", "3")),
         kBounds},
        {"baseThicknessMm 0.99", param("baseThicknessMm", 0.99), kBounds},
        {"textHeightMm 0.4", param("textHeightMm", 0.4), nullptr},
        {"textHeightMm 5.01", param("textHeightMm", 5.01), kBounds},
        {"textHeightMm null", param("textHeightMm", nullptr), kNumber},
        {"another font", param("fontId", "noto-sans"), kFont},
        {"colour with a g", param("baseColor", "#12345g"), kColour},
        {"colour of three digits", param("baseColor", "#abc"), kColour},
        {"colour without the hash", param("textColor", "1a2b3c4"), kColour},
        {"textColor missing", [](common::Json& p) { p["parameters"].erase("textColor"); }, kColour},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row, so that no edit reaches the next one.
        common::Json p = project();
        c.edit(p);
        // Copied after the edit, so the comparison shows what the validator did and not what the
        // row did.
        const common::Json before = p;
        storage::Result<common::Json> result = storage::validation::validate_project(p);
        EXPECT_EQ(p, before) << c.name;  // never changes its argument
        if (!c.message) {
            // The message is read only if the assertion fails, and error_of is then not null.
            EXPECT_EQ(storage::error_of(result), nullptr) << c.name << ": " << storage::error_of(result)->message;
            continue;
        }
        const storage::StoreError* error = storage::error_of(result);
        // Must be fatal, since the next lines dereference the pointer. It ends the whole test, so
        // later rows are not run.
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
        // This compares addresses, not texts: a schema row has to use kSchema itself, and an equal
        // literal would be expected to give INVALID_PROJECT.
        EXPECT_EQ(error->code, c.message == kSchema ? "UNSUPPORTED_SCHEMA" : "INVALID_PROJECT") << c.name;
    }
}

TEST(ProjectValidation, NormalFormKeepsOnlyKnownKeysTrimsAndComposes) {
    // Holds one of each thing to be normalised: unknown keys at both levels, outer blanks in the
    // name and the text, and accents written as separate code points. The escapes are resolved by
    // the JSON parser, as the literal is raw.
    common::Json p = parse_json(R"({
        "schemaVersion": 1, "id": "3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b", "revision": 4,
        "name": "  Mo\u0301c kho\u0301a  ", "updatedAt": "2024-05-01T08:30:00Z", "unit": "mm",
        "product": "text-keychain", "extra": {"kept": false},
        "parameters": {"text": " Xin cha\u0300o ", "fontId": "be-vietnam-pro-bold", "widthMm": 50.0,
                       "baseThicknessMm": 3, "textHeightMm": 0.4, "baseColor": "#ABCDEF",
                       "textColor": "#abcdef", "curve": 12}})");
    const common::Json normal = value_of(storage::validation::validate_project(p));
    // The keys come out in alphabetical order at both levels, whatever their order in the input.
    // Values that are already valid keep their form: 50.0 is not shortened to 50, and the case of
    // the colour digits stays.
    EXPECT_EQ(common::dump_compact(normal),
              R"({"id":"3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b","name":"Móc khóa","parameters":{"baseColor":"#ABCDEF",)"
              R"("baseThicknessMm":3,"fontId":"be-vietnam-pro-bold","text":"Xin chào","textColor":"#abcdef",)"
              R"("textHeightMm":0.4,"widthMm":50.0},"product":"text-keychain","revision":4,"schemaVersion":1,)"
              R"("unit":"mm","updatedAt":"2024-05-01T08:30:00Z"})");
    // The composed letters are single scalar values: "ó" is U+00F3.
    EXPECT_EQ(normal["name"].get<std::string>(), "M\xC3\xB3" "c kh\xC3\xB3" "a");
    // The normal form passes again unchanged.
    EXPECT_EQ(common::dump_compact(value_of(storage::validation::validate_project(normal))), common::dump_compact(normal));
}

}  // namespace
