// The script host's inputs: the font table handed in as `__kvr_font_bytes` and the request text.
#include "native_js/session.hpp"
#include "support/gzip_text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

using common::Json;
using native_js::FontInput;
using native_js::jsc::Session;
using test_support::gzip_text;

// Describes the table the program received: each entry's name, type, length and byte sum.
constexpr const char* kDescribeTable = R"js(
globalThis.__kvr_build = () => {
  const t = globalThis.__kvr_font_bytes;
  return Object.keys(t).map(k => {
    const v = t[k];
    let sum = 0;
    for (const b of v) sum += b;
    return [k, v.constructor.name, v.length, sum, delete t[k]];
  });
};
)js";

std::unique_ptr<Session> describing_session() {
    auto loaded = Session::load(gzip_text(kDescribeTable));
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return loaded.ok() ? std::move(loaded.value()) : nullptr;
}

std::span<const std::uint8_t> span_of(const std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

TEST(ScriptHostFonts, HandsEachPayloadInAsAUint8Array) {
    auto session = describing_session();
    ASSERT_TRUE(session);
    const std::atomic<bool> cancel{false};
    const std::vector<std::uint8_t> font{1, 2, 3, 250};
    const std::vector<std::uint8_t> wasm(1000, 7);
    const std::string long_name(160, 'n');  // the longest name allowed
    std::vector<FontInput> fonts{{"Be Vietnam Pro", span_of(font)}, {"__manifold.wasm", span_of(wasm)},
                                 {long_name, span_of(font)}};
    auto got = session->build(Json::object(), fonts, cancel);
    ASSERT_TRUE(got.ok()) << got.error();
    // The entries cannot be deleted by the program.
    EXPECT_EQ(got.value(), Json::parse(R"([["Be Vietnam Pro","Uint8Array",4,256,false],)"
                                       R"(["__manifold.wasm","Uint8Array",1000,7000,false],)"
                                       R"([")" + long_name + R"(","Uint8Array",4,256,false]])"));

    // The next build replaces the table; an empty list gives an empty table.
    got = session->build(Json::object(), {}, cancel);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got.value(), Json::array());
}

TEST(ScriptHostFonts, RefusesABadTableBeforeAnyScriptRuns) {
    const std::vector<std::uint8_t> byte{1};
    const std::vector<std::uint8_t> empty;
    struct Case {
        const char* name;
        std::vector<FontInput> fonts;
        const char* error;
    };
    const std::string names[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    std::vector<FontInput> nine;
    for (const auto& n : names) nine.push_back({n, span_of(byte)});
    const std::string too_long(161, 'n');
    // Views over one large buffer: the limit is on the sum, checked before anything is copied.
    std::vector<std::uint8_t> big(40'000'000, 1);
    const std::vector<Case> cases = {
        {"nine entries", nine, "NATIVE_JS_FONT_LIMIT"},
        {"over 64 MiB in all", {{"a", span_of(big)}, {"b", span_of(big)}}, "NATIVE_JS_FONT_LIMIT"},
        {"name of 161 bytes", {{too_long, span_of(byte)}}, "NATIVE_JS_FONT_INVALID"},
        {"empty name", {{"", span_of(byte)}}, "NATIVE_JS_FONT_INVALID"},
        {"empty payload", {{"a", span_of(empty)}}, "NATIVE_JS_FONT_INVALID"},
        {"name holding NUL", {{std::string_view("a\0b", 3), span_of(byte)}}, "NATIVE_JS_INVALID_STRING"},
        {"name not UTF-8", {{"caf\xE9", span_of(byte)}}, "NATIVE_JS_INVALID_STRING"},
    };
    // A program that would record any build that reached it.
    auto loaded = Session::load(gzip_text("let runs = 0; globalThis.__kvr_build = () => ++runs;"));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto& session = *loaded.value();
    const std::atomic<bool> cancel{false};
    for (const auto& c : cases) {
        auto got = session.build(Json::object(), c.fonts, cancel);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name;
        EXPECT_FALSE(session.interrupted()) << c.name;
    }
    EXPECT_EQ(session.build(Json::object(), {}, cancel).value(), Json(1));
}

TEST(ScriptHostRequest, BoundsAndChecksTheRequestText) {
    auto loaded = Session::load(gzip_text("globalThis.__kvr_build = r => typeof r === 'string' ? r.length : r;"));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto& session = *loaded.value();
    const std::atomic<bool> cancel{false};

    // A JSON string of n characters is n + 2 bytes of text.
    const std::size_t limit = 8'388'608;
    auto at_limit = session.build(Json(std::string(limit - 2, 'a')), {}, cancel);
    ASSERT_TRUE(at_limit.ok()) << at_limit.error();
    EXPECT_EQ(at_limit.value(), Json(limit - 2));

    struct Case {
        const char* name;
        Json request;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"one byte over 8 MiB", Json(std::string(limit - 1, 'a')), "NATIVE_JS_REQUEST_LIMIT"},
        {"not UTF-8", Json{{"text", "caf\xE9"}}, "NATIVE_JS_REQUEST_INVALID"},
        {"NaN", Json{{"rong", {1.0, std::nan("")}}}, "NATIVE_JS_REQUEST_INVALID"},
        {"infinity", Json{{"cao", HUGE_VAL}}, "NATIVE_JS_REQUEST_INVALID"},
    };
    for (const auto& c : cases) EXPECT_EQ(session.build(c.request, {}, cancel).error(), c.error) << c.name;

    // Text that JavaScript would read differently if the JSON were not handed over as it is.
    const Json tricky{{"line", "a\u2028b\u2029c"}, {"quote", "\"</script>\\"}};
    auto echoed = session.build(tricky, {}, cancel);
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    EXPECT_EQ(echoed.value(), tricky);
}

}  // namespace
