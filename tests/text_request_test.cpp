// The text build request: its reader (both forms, strict revision) and its compact bytes, which
// fingerprint a build and so must not depend on how the page ordered the parameters.
#include "common/json.hpp"
#include "text_product/request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::Json;

// EXPECT_TRUE records a failure but does not stop the test, so value_or hands back a null value
// rather than reading an empty optional.
Json parse(const std::string& text) {
    common::JsonParseResult parsed = common::parse_json_strict(text);
    EXPECT_TRUE(parsed.value) << text << ": " << parsed.error;
    return parsed.value.value_or(Json());
}

// Read from JSON text, so that the token kinds (3 against 3.0) are the parser's.
std::string read_error(const std::string& text, text_product::Request& out) {
    // read_request returns its error or nothing; turning nothing into "" lets the tables hold
    // plain strings.
    return text_product::read_request(parse(text), out).value_or("");
}

TEST(TextRequest, ReaderTable) {
    struct Case {
        const char* json;
        const char* error;  // "" when the request reads
    };
    // 18446744073709551615 is the largest unsigned 64-bit integer and still reads. 3.0 is refused
    // although it is whole, because its token is a float, while -1 is an integer and gets the
    // range message. An array that is too short reports its length against the two expected
    // elements; one that is too long has a different message.
    const Case cases[] = {
        {R"({"parameters":{"chu":"A"},"revision":3})", ""},
        {R"({"revision":3,"parameters":{"chu":"A"}})", ""},
        {R"([{"chu":"A"},3])", ""},
        {R"({"parameters":"not an object","revision":0})", ""},  // the build refuses it, not the reader
        {R"({"parameters":null,"revision":18446744073709551615})", ""},
        {R"({"parameters":{},"revision":1,"extra":0})", "unknown field `extra`, expected `parameters` or `revision`"},
        {R"({"parameters":{}})", "missing field `revision`"},
        {R"({"revision":1})", "missing field `parameters`"},
        {R"({"parameters":{},"revision":2.5})", "invalid type: float, expected a non-negative integer"},
        {R"({"parameters":{},"revision":3.0})", "invalid type: float, expected a non-negative integer"},
        {R"({"parameters":{},"revision":-1})", "integer out of range, expected a non-negative integer"},
        {R"({"parameters":{},"revision":"3"})", "invalid type: string, expected a non-negative integer"},
        {R"({"parameters":{},"revision":null})", "invalid type: null, expected a non-negative integer"},
        {R"([{},2.5])", "invalid type: float, expected a non-negative integer"},
        {R"([{},-1])", "integer out of range, expected a non-negative integer"},
        {R"([{}])", "invalid length 1, expected struct Request with 2 elements"},
        {R"([])", "invalid length 0, expected struct Request with 2 elements"},
        {R"([{},1,2])", "invalid length 3, expected fewer elements in array"},
        {R"("request")", "invalid type: string, expected struct Request"},
        {R"(3)", "invalid type: integer, expected struct Request"},
        {R"(null)", "invalid type: null, expected struct Request"},
    };
    for (const Case& c : cases) {
        // A new request for each case keeps a refused one from showing values read by the case
        // before.
        text_product::Request out;
        EXPECT_EQ(read_error(c.json, out), c.error) << c.json;
    }
}

// The array form gives the parameters first and the revision second. Its parameter keys are also
// in the opposite order here, so equal bytes show that neither the form nor the key order matters.
TEST(TextRequest, BothFormsReadTheSameRequest) {
    text_product::Request object, array;
    ASSERT_EQ(read_error(R"({"parameters":{"chu":"Xin chào","caoChu":20.5},"revision":3})", object), "");
    ASSERT_EQ(read_error(R"([{"caoChu":20.5,"chu":"Xin chào"},3])", array), "");
    EXPECT_EQ(object.revision, 3u);
    EXPECT_EQ(array.revision, 3u);
    EXPECT_EQ(object.parameters, array.parameters);
    EXPECT_EQ(text_product::to_compact_bytes(object), text_product::to_compact_bytes(array));
}

TEST(TextRequest, CompactBytesTable) {
    struct Case {
        const char* parameters;
        const char* bytes;
    };
    const Case cases[] = {
        // Keys in byte order at every depth; no white space.
        {R"({ "b" : 1 , "a" : { "d" : [ 1 , 2 ] , "c" : "x" } })", R"({"a":{"c":"x","d":[1,2]},"b":1})"},
        {R"({"é":1,"a":2,"Z":3,"ab":4})", R"({"Z":3,"a":2,"ab":4,"é":1})"},
        // Integers stay integers, at both ends of their range.
        {R"([0,-5,9223372036854775807,-9223372036854775808,18446744073709551615])",
         R"([0,-5,9223372036854775807,-9223372036854775808,18446744073709551615])"},
        // Other numbers: the shortest text that reads back to the same double.
        {R"([0.1,2.50,1e21,1.5e-7,0.30000000000000004,-0.0,1E2,123456789.125])",
         R"([0.1,2.5,1e+21,1.5e-07,0.30000000000000004,-0,100,123456789.125])"},
        // Non-ASCII unescaped; only what JSON requires is escaped.
        {R"({"chu":"CỬA HÀNG\nSTUDIO 🔑","q":"\"\\\/\u0001\u00e9"})", "{\"chu\":\"CỬA HÀNG\\nSTUDIO 🔑\",\"q\":\"\\\"\\\\/\\u0001é\"}"},
        {R"([null,true,false,"",[],{}])", R"([null,true,false,"",[],{}])"},
    };
    for (const Case& c : cases) {
        // The request is filled directly, without the reader, so `parameters` can be a bare array.
        // The revision is always 7 and ends each expected text.
        text_product::Request request{parse(c.parameters), 7};
        EXPECT_EQ(text_product::to_compact_bytes(request), std::string(R"({"parameters":)") + c.bytes + R"(,"revision":7})")
            << c.parameters;
    }
}

// The keys differ in order at the top level and inside the object held by the `viTriCau` array.
// Sorting applies to object keys only; array elements keep their places.
TEST(TextRequest, KeyOrderInsideParametersDoesNotChangeTheBytes) {
    text_product::Request first, second;
    ASSERT_EQ(read_error(R"({"parameters":{"chu":"A","viTriCau":[{"x":1,"y":2.5}],"caoChu":20},"revision":1})", first), "");
    ASSERT_EQ(read_error(R"({"revision":1,"parameters":{"caoChu":20,"viTriCau":[{"y":2.5,"x":1}],"chu":"A"}})", second), "");
    EXPECT_EQ(text_product::to_compact_bytes(first), text_product::to_compact_bytes(second));
    // Comparing the two outputs alone would also pass if both were wrong in the same way, so the
    // exact text is checked as well.
    EXPECT_EQ(text_product::to_compact_bytes(first),
              R"({"parameters":{"caoChu":20,"chu":"A","viTriCau":[{"x":1,"y":2.5}]},"revision":1})");

    text_product::Request later = first;
    // Only the revision changes, and the bytes must differ, or a fingerprint made from them could
    // not tell the two revisions apart.
    later.revision = 2;
    EXPECT_NE(text_product::to_compact_bytes(first), text_product::to_compact_bytes(later));
}

TEST(TextRequest, TheValueWriterGivesTheObjectForm) {
    text_product::Request request{parse(R"({"chu":"A","caoChu":20.5})"), 42};
    Json value = text_product::to_json(request);
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value.size(), 2u);
    EXPECT_EQ(value["parameters"], request.parameters);
    // The revision has to stay an integer token: the reader refuses floats and strings, so any
    // other kind would break the round trip below.
    EXPECT_TRUE(value["revision"].is_number_integer());
    EXPECT_EQ(value["revision"].get<std::uint64_t>(), 42u);
    // Writing the JSON value and writing the request directly must give the same bytes, so either
    // route leads to the same fingerprint.
    EXPECT_EQ(text_product::compact_bytes(value), text_product::to_compact_bytes(request));

    text_product::Request again;
    // An empty optional means that the reader accepted the writer's own output; the two checks
    // after it confirm that nothing was lost on the way.
    ASSERT_FALSE(text_product::read_request(value, again).has_value());
    EXPECT_EQ(again.parameters, request.parameters);
    EXPECT_EQ(again.revision, request.revision);
}

}  // namespace
