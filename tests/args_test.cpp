/*
 * Tests how Args turns the JSON arguments of a command call into typed values, and the text it
 * gives when it refuses one. The helpers build a call from JSON text, run a read and return its
 * rejection text, so a table can set inputs beside the messages expected. A CallArgs holds parsed
 * JSON, a raw body or a record of malformed JSON, and the last two are reported only when an
 * argument is read. Further tests cover the nesting limit, the order in which failures are
 * reported and readers supplied by the caller.
 */
#include "desktop/args.hpp"
#include "common/json_fault.hpp"

#include <gtest/gtest.h>

#include <functional>

using desktop::Args;
using desktop::ArgsError;
using desktop::CallArgs;

namespace {

// Text that fails to parse is no test error here: it becomes a MalformedJson with the parser's
// message and the key that json_fault_key finds, which is what the tests of bad bodies need.
CallArgs json_args(const char* text) {
    auto parsed = common::parse_json_strict(text);
    if (!parsed.value) return desktop::MalformedJson{parsed.error, common::json_fault_key(text)};
    return *parsed.value;
}

// Runs `read` and gives the rejection text, or "" when it read without failing.
std::string failure_of(const std::function<void()>& read) {
    // Only ArgsError is caught. Another exception leaves the helper and fails the test, so it
    // cannot pass for a successful read.
    try {
        read();
    } catch (const ArgsError& e) {
        return e.text;
    }
    return "";
}

// `{"jobId":` and then `levels` nested values, each opened by `open` and an optional key.
std::string nested(std::size_t levels, char open, char close, const std::string& key = "") {
    // The innermost value stays empty because the last level gets no key: two levels of braces
    // with the key "a": give {"jobId":{"a":{}}}. The outer object adds one level, so 255 levels
    // asked for make a text 256 deep.
    std::string text = "{\"jobId\":";
    for (std::size_t i = 0; i < levels; ++i) text += open + (i + 1 < levels ? key : std::string());
    text.append(levels, close);
    return text + "}";
}

const std::string kPrefix = "invalid args `v` for command `cmd`: ";

struct TypeCase {
    const char* label;
    const char* args;                           // the call's JSON arguments
    std::function<void(const Args&)> read;  // reads key "v" as one type
    std::string message;                        // after the prefix; "" when the read succeeds
};

// Gives a table row its type: T is fixed here, and the returned function drops the value it reads,
// since StrictTypes compares only the rejection text.
template <typename T>
std::function<void(const Args&)> as() {
    return [](const Args& a) { (void)a.required<T>("v"); };
}

}  // namespace

TEST(Args, StrictTypes) {
    // Numbers convert in one direction only: a double may come from an integer, but 3.0 is refused
    // as an integer although it is whole. The range rows sit on the edges: 9223372036854775808 is
    // one more than int64 holds, 2147483648 one more than a 32-bit int, and 18446744073709551615
    // is the largest uint64.
    const TypeCase cases[] = {
        {"string", R"({"v":"x"})", as<std::string>(), ""},
        {"number for string", R"({"v":5})", as<std::string>(), "invalid type: integer, expected a string"},
        {"null for string", R"({"v":null})", as<std::string>(), "invalid type: null, expected a string"},
        {"bool", R"({"v":true})", as<bool>(), ""},
        {"0 for bool", R"({"v":0})", as<bool>(), "invalid type: integer, expected a boolean"},
        {"integer", R"({"v":-7})", as<std::int64_t>(), ""},
        {"float for integer", R"({"v":3.0})", as<std::int64_t>(), "invalid type: float, expected an integer"},
        {"string for integer", R"({"v":"3"})", as<std::int64_t>(), "invalid type: string, expected an integer"},
        {"too large for int64", R"({"v":9223372036854775808})", as<std::int64_t>(), "integer out of range"},
        {"largest uint64", R"({"v":18446744073709551615})", as<std::uint64_t>(), ""},
        {"negative for uint64", R"({"v":-1})", as<std::uint64_t>(),
         "integer out of range, expected a non-negative integer"},
        {"float for uint64", R"({"v":1.5})", as<std::uint64_t>(), "invalid type: float, expected a non-negative integer"},
        {"int beyond 32 bits", R"({"v":2147483648})", as<int>(), "integer out of range"},
        {"double from integer", R"({"v":3})", as<double>(), ""},
        {"double from float", R"({"v":0.25})", as<double>(), ""},
        {"string for double", R"({"v":"0.25"})", as<double>(), "invalid type: string, expected a number"},
        {"any value, null included", R"({"v":null})", as<common::Json>(), ""},
        {"bytes", R"({"v":[0,1,255]})", as<std::vector<std::uint8_t>>(), ""},
        {"byte over 255", R"({"v":[0,256]})", as<std::vector<std::uint8_t>>(),
         "invalid value at index 1: integer out of range, expected a byte (an integer from 0 to 255)"},
        {"negative byte", R"({"v":[-1]})", as<std::vector<std::uint8_t>>(),
         "invalid value at index 0: integer out of range, expected a byte (an integer from 0 to 255)"},
        {"float byte", R"({"v":[1.0]})", as<std::vector<std::uint8_t>>(),
         "invalid value at index 0: invalid type: float, expected a byte (an integer from 0 to 255)"},
        {"string for bytes", R"({"v":"AAE="})", as<std::vector<std::uint8_t>>(),
         "invalid type: string, expected an array of bytes"},
    };
    for (const TypeCase& c : cases) {
        CallArgs call = json_args(c.args);
        Args args("cmd", call);
        std::string got = failure_of([&] { c.read(args); });
        // A successful read gives an empty text without the prefix, so the prefix is added only
        // where a rejection is expected.
        EXPECT_EQ(got, c.message.empty() ? "" : kPrefix + c.message) << c.label;
    }
}

TEST(Args, ValuesAsDecoded) {
    // d is written as an integer and must come out as the double 2.0. j lists b before a, the
    // reverse of the expected object, because key order does not count in the comparison.
    CallArgs call = json_args(R"({"s":"chữ","i":-3,"u":7,"d":2,"b":false,"bytes":[1,2],"j":{"b":1,"a":2}})");
    Args args("cmd", call);
    EXPECT_EQ(args.required<std::string>("s"), "chữ");
    EXPECT_EQ(args.required<std::int64_t>("i"), -3);
    EXPECT_EQ(args.required<std::uint64_t>("u"), 7u);
    EXPECT_EQ(args.required<double>("d"), 2.0);
    EXPECT_FALSE(args.required<bool>("b"));
    EXPECT_EQ(args.required<std::vector<std::uint8_t>>("bytes"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(args.required<common::Json>("j"), common::Json({{"a", 2}, {"b", 1}}));
}

TEST(Args, MissingOptionalAndNull) {
    // jobId is present but null, while project and knownPreview are absent. An optional string
    // gives no value in both cases, whereas a required Json refuses the absent key and accepts the
    // null.
    CallArgs call = json_args(R"({"jobId":null,"saveAs":true})");
    Args args("save_project", call);
    EXPECT_EQ(failure_of([&] { (void)args.required<common::Json>("project"); }),
              "invalid args `project` for command `save_project`: missing required key");
    EXPECT_EQ(args.optional<std::string>("knownPreview"), std::nullopt);  // missing
    EXPECT_EQ(args.optional<std::string>("jobId"), std::nullopt);         // null
    EXPECT_EQ(args.optional<bool>("saveAs"), true);
    // A present null is a value for an argument that takes any JSON value.
    EXPECT_TRUE(args.required<common::Json>("jobId").is_null());
    // An optional that is present must still have the right type.
    CallArgs wrong = json_args(R"({"knownPreview":1})");
    EXPECT_EQ(failure_of([&] { (void)Args("build_local_maker", wrong).optional<std::string>("knownPreview"); }),
              "invalid args `knownPreview` for command `build_local_maker`: invalid type: integer, expected a string");
}

TEST(Args, ArgumentsThatAreNoObject) {
    struct Case {
        const char* label;
        CallArgs args;
        std::string message;
    };
    // The nested rows test the limit from far and near. The bodies of 100,000 levels must be
    // refused with a message and not exhaust the call stack, while 256 arrays inside the outer
    // object make 257 levels, one too many.
    const Case cases[] = {
        {"raw body", desktop::RawBody{"\x01\x02"}, "the arguments are raw bytes, not a JSON object"},
        {"empty raw body", desktop::RawBody{""}, "the arguments are raw bytes, not a JSON object"},
        {"malformed JSON", json_args(R"({"jobId": )"), "the arguments are not valid JSON: "},
        {"repeated key", json_args(R"({"jobId":"a","jobId":"b"})"),
         "the arguments are not valid JSON: duplicate key \"jobId\""},
        {"array", json_args("[\"a\"]"), "invalid type: array, expected a JSON object of arguments"},
        {"string", json_args("\"a\""), "invalid type: string, expected a JSON object of arguments"},
        {"arrays nested past the limit", json_args(nested(100'000, '[', ']').c_str()),
         "the arguments are not valid JSON: nested deeper than 256 levels of arrays and objects"},
        {"objects nested past the limit", json_args(nested(100'000, '{', '}', "\"a\":").c_str()),
         "the arguments are not valid JSON: nested deeper than 256 levels of arrays and objects"},
        {"one level past the limit", json_args(nested(256, '[', ']').c_str()),
         "the arguments are not valid JSON: nested deeper than 256 levels of arrays and objects"},
    };
    for (const Case& c : cases) {
        Args args("cancel_local_text", c.args);
        std::string got = failure_of([&] { (void)args.required<std::string>("jobId"); });
        std::string want = "invalid args `jobId` for command `cancel_local_text`: " + c.message;
        // The parser's own wording follows the prefix for malformed text; only the prefix is ours.
        EXPECT_EQ(got.substr(0, want.size()), want) << c.label;
        // An optional argument fails the same way: a byte body is not "absent".
        std::string optional = failure_of([&] { (void)args.optional<std::string>("jobId"); });
        // If the optional read as absent, the text would be empty; substr from 0 accepts that, and
        // the comparison fails instead of throwing.
        EXPECT_EQ(optional.substr(0, want.size()), want) << c.label;
    }
}

// A body that does not parse is refused as a whole, but against the argument whose value held the
// fault: the first argument a command reads (usually `connection`) is rarely the culprit.
TEST(Args, AJsonFaultIsNamedAgainstTheArgumentThatHeldIt) {
    // A valid fragment without outer braces, so that rows can put it first and place their fault
    // after it.
    const std::string connection = R"("connection":{"url":"","token":""})";
    // In the nesting row, substr(9) drops the nine characters {"jobId": from the nested text and
    // keeps its last brace, which then closes the body.
    struct Case {
        const char* label;
        std::string body;
        const char* named;
    } cases[] = {
        {"a key repeated inside the request", "{" + connection + R"(,"request":{"parameters":{},"revision":1,"revision":2}})",
         "request"},
        {"a broken value", "{" + connection + R"(,"request":[1,})", "request"},
        {"a string cut short", "{" + connection + R"(,"projectId":"abc)", "projectId"},
        {"NaN in a number", "{" + connection + R"(,"request":{"revision":NaN}})", "request"},
        {"nesting past the limit", "{" + connection + R"(,"request":)" + nested(300, '[', ']').substr(9), "request"},
        {"an argument given twice", "{" + connection + R"(,"jobId":"a","jobId":"b"})", "jobId"},
        {"a fault in the first argument", R"({"connection":{"url":)", "connection"},
        // A fault between arguments belongs to none: the first argument read is named.
        {"a missing comma", "{" + connection + R"( "request":1})", "connection"},
        {"an unclosed object", "{" + connection, "connection"},
    };
    for (const Case& c : cases) {
        CallArgs call = json_args(c.body.c_str());
        ASSERT_TRUE(std::holds_alternative<desktop::MalformedJson>(call)) << c.label;
        // Every row reads connection, so a different name in the message has to come from the key
        // recorded in MalformedJson.
        std::string got = failure_of([&] { (void)Args("build_local_text", call).required<common::Json>("connection"); });
        const std::string want = std::string("invalid args `") + c.named +
                                 "` for command `build_local_text`: the arguments are not valid JSON: ";
        EXPECT_EQ(got.substr(0, want.size()), want) << c.label << ": " << got;
    }
}

TEST(Args, NestingUpToTheLimitIsRead) {
    // The outer object is one level, the 255 arrays inside it the rest.
    CallArgs call = json_args(nested(255, '[', ']').c_str());
    ASSERT_TRUE(std::holds_alternative<common::Json>(call));
    common::Json value = Args("cmd", call).required<common::Json>("jobId");
    std::size_t depth = 0;
    // Counts the arrays that have an element. The innermost of the 255 is empty and ends the loop,
    // hence 254; for [[]] the count would be 1.
    for (const common::Json* v = &value; v->is_array() && !v->empty(); v = &(*v)[0]) ++depth;
    EXPECT_EQ(depth, 254u);
}

TEST(Args, FirstFailureDecides) {
    // Two arguments are at fault: projectId has the wrong type and jobId is missing. Only the one
    // read first may be reported.
    CallArgs call = json_args(R"({"connection":{"url":"u","token":"t"},"projectId":5})");
    Args args("release_local_text", call);
    std::vector<std::string> read;
    std::string got = failure_of([&] {
        (void)args.required<common::Json>("connection");
        // Reached only if the read before it did not throw, so the list names the arguments that
        // were read successfully.
        read.push_back("connection");
        (void)args.required<std::string>("projectId");
        read.push_back("projectId");
        (void)args.required<std::string>("jobId");
        read.push_back("jobId");
    });
    EXPECT_EQ(got, "invalid args `projectId` for command `release_local_text`: invalid type: integer, expected a string");
    EXPECT_EQ(read, std::vector<std::string>{"connection"});
}

TEST(Args, RecordReaderMessageIsPassedOn) {
    // A record argument brings its own reader; its message follows the common prefix.
    auto pair_reader = [](const common::Json& v, std::pair<std::string, std::string>& out) -> std::optional<std::string> {
        // With exactly two members and both names present, no other key can be there. The reader
        // returns a message to refuse, or fills out and returns nullopt.
        if (!v.is_object() || v.size() != 2 || !v.contains("url") || !v.contains("token"))
            return std::string("expected an object with exactly url and token");
        out = {v["url"].get<std::string>(), v["token"].get<std::string>()};
        return std::nullopt;
    };
    CallArgs good = json_args(R"({"connection":{"url":"https://x","token":"t"}})");
    // The extra parentheses keep the macro from splitting its arguments at the comma between the
    // template arguments.
    EXPECT_EQ((Args("x", good).required_with<std::pair<std::string, std::string>>("connection", pair_reader)),
              (std::pair<std::string, std::string>{"https://x", "t"}));
    CallArgs extra = json_args(R"({"connection":{"url":"u","token":"t","extra":1}})");
    EXPECT_EQ(failure_of([&] {
                  (void)Args("process_local_image", extra)
                      .required_with<std::pair<std::string, std::string>>("connection", pair_reader);
              }),
              "invalid args `connection` for command `process_local_image`: expected an object with exactly url and token");
}
