#include "native_js/session.hpp"
#include "support/gzip_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using common::Json;
using native_js::FontInput;
using native_js::jsc::Session;
using native_js::jsc::TimeLimits;
using test_support::gzip_text;
using namespace std::chrono_literals;

constexpr const char* kTimedOut = "Đã hủy hoặc hết thời gian dựng mô hình.";

// Short limits so that a runaway program is stopped quickly, yet long enough that a good program
// still finishes on a machine busy with the rest of the suite.
constexpr TimeLimits kShort{1500ms, 1500ms};
// For programs that must finish: their answer may not depend on how busy the machine is.
constexpr TimeLimits kGenerous{60s, 60s};

std::unique_ptr<Session> load_ok(std::string_view program, TimeLimits limits = kShort) {
    auto loaded = Session::load(gzip_text(program), limits);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return loaded.ok() ? std::move(loaded.value()) : nullptr;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ScriptHostLoad, RefusesBadPrograms) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> program;
        std::string error;  // the whole answer, or a part of it for the engine's own texts
    };
    const std::vector<Case> cases = {
        {"empty", {}, "NATIVE_JS_PROGRAM_LIMIT"},
        // Refused on its size alone: random bytes that would not inflate either.
        {"over 16 MiB compressed", std::vector<std::uint8_t>(16'777'217, 0x5a), "NATIVE_JS_PROGRAM_LIMIT"},
        {"text over 32 MiB", gzip_text(std::string(33'554'433, ' ')), "NATIVE_JS_PROGRAM_LIMIT"},
        {"not gzip", bytes_of("globalThis.__kvr_build = r => r;"), "NATIVE_JS_PROGRAM_INVALID"},
        {"text not UTF-8", gzip_text("var s = '\xff';"), "NATIVE_JS_PROGRAM_INVALID"},
        {"text holding NUL", gzip_text(std::string("var s = 1;\0", 11)), "NATIVE_JS_INVALID_STRING"},
        {"throws while loading", gzip_text("throw 'BROKEN_PROGRAM';"), "BROKEN_PROGRAM"},
        {"syntax error", gzip_text("function ("), "SyntaxError"},
        {"loops for ever while loading", gzip_text("for (;;) {}"), "terminated"},
    };
    for (const auto& c : cases) {
        auto loaded = Session::load(c.program, kShort);
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_NE(loaded.error().find(c.error), std::string::npos) << c.name << ": " << loaded.error();
    }
}

TEST(ScriptHostBuild, AnswersWhatTheProgramSettlesWith) {
    struct Case {
        const char* name;
        const char* program;
        Json request;
        std::optional<Json> result;  // or else:
        std::string error;           // the whole error text, or a part of the engine's own texts
        bool interrupted = false;
        // The cases about the deadline need it short; the others must not depend on the machine's speed.
        TimeLimits limits = kShort;
        bool whole = false;  // the error is the whole answer, not a part of it
    };
    const std::vector<Case> cases = {
        {"synchronous result", "globalThis.__kvr_build = r => ({ sum: r.a + r.b });", {{"a", 1}, {"b", 2}},
         Json{{"sum", 3}}, ""},
        {"promised result after several jobs",
         "globalThis.__kvr_build = async r => { for (let i = 0; i < 5; i++) await null; return [r.t, 'đã xong']; };",
         {{"t", "chữ"}}, Json::array({"chữ", "đã xong"}), ""},
        {"request keys arrive sorted", "globalThis.__kvr_build = r => Object.keys(r).join(',');",
         {{"zeta", 1}, {"alpha", 2}, {"mid", 3}}, Json("alpha,mid,zeta"), ""},
        {"null is a result", "globalThis.__kvr_build = () => null;", Json::object(), Json(nullptr), ""},
        {"malformed answer",
         "const s = JSON.stringify; JSON.stringify = x => '{\"half\":';"
         "globalThis.__kvr_build = () => 1;",
         Json::object(), std::nullopt, "NATIVE_JS_OUTPUT_INVALID"},
        {"rejection with an Error passes its message", "globalThis.__kvr_build = async () => { throw new Error('Thiếu phông chữ'); };",
         Json::object(), std::nullopt, "Thiếu phông chữ"},
        {"rejection with a string passes it unchanged", "globalThis.__kvr_build = () => Promise.reject('INVALID_PART: rong');",
         Json::object(), std::nullopt, "INVALID_PART: rong"},
        // Thrown before the program's first await: the message alone, as for a rejection.
        {"synchronous throw of an Error passes its message", "globalThis.__kvr_build = () => { throw new Error('Thiếu phông chữ'); };",
         Json::object(), std::nullopt, "Thiếu phông chữ", false, kShort, true},
        {"synchronous throw of a string passes it unchanged", "globalThis.__kvr_build = () => { throw 'TOO_MANY_TRIANGLES'; };",
         Json::object(), std::nullopt, "TOO_MANY_TRIANGLES"},
        {"no __kvr_build", "var nothing = 1;", Json::object(), std::nullopt, "__kvr_build"},
        {"resolves with undefined: waits for the deadline", "globalThis.__kvr_build = () => undefined;",
         Json::object(), std::nullopt, kTimedOut, true},
        {"never settles", "globalThis.__kvr_build = () => new Promise(() => {});", Json::object(), std::nullopt,
         kTimedOut, true},
        {"endless loop stopped by the limit", "globalThis.__kvr_build = () => { for (;;) {} };", Json::object(),
         std::nullopt, "terminated", true},
        // Refused on the engine's upper bound of its UTF-8 size: three bytes for every character.
        // Making the text takes seconds on a busy machine, so it runs without the short limit.
        {"result text that may exceed 256 MiB", "globalThis.__kvr_build = () => 'x'.repeat(89478484);",
         Json::object(), std::nullopt, "NATIVE_JS_OUTPUT_LIMIT", false, kGenerous},
        {"rejection naming INTERRUPTED marks the session", "globalThis.__kvr_build = () => Promise.reject('X_INTERRUPTED');",
         Json::object(), std::nullopt, "X_INTERRUPTED", true},
    };
    const std::atomic<bool> cancel{false};
    for (const auto& c : cases) {
        auto session = load_ok(c.program, c.limits);
        ASSERT_TRUE(session) << c.name;
        auto got = session->build(c.request, {}, cancel);
        if (c.result) {
            ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
            EXPECT_EQ(got.value(), *c.result) << c.name;
        } else {
            ASSERT_FALSE(got.ok()) << c.name;
            EXPECT_NE(got.error().find(c.error), std::string::npos) << c.name << ": " << got.error();
            if (c.whole) EXPECT_EQ(got.error(), c.error) << c.name;
        }
        EXPECT_EQ(session->interrupted(), c.interrupted) << c.name;
        if (c.interrupted) {
            auto again = session->build(c.request, {}, cancel);
            ASSERT_FALSE(again.ok()) << c.name;
            EXPECT_EQ(again.error(), "NATIVE_JS_SESSION_INTERRUPTED") << c.name;
        }
    }
}

// Builds run on whichever pool thread holds the cache's lock, not the one that loaded the session.
TEST(ScriptHostBuild, KeepsProgramStateAndResetsTheAnswerBetweenBuilds) {
    auto session = load_ok(
        "let builds = 0;"
        "globalThis.__kvr_build = r => ({ builds: ++builds, leftover: [globalThis.__kvr_result_json, globalThis.__kvr_error] });");
    ASSERT_TRUE(session);
    const std::atomic<bool> cancel{false};
    for (int n = 1; n <= 3; ++n) {
        std::optional<native_js::Outcome<Json>> got;
        std::thread([&] { got.emplace(session->build(Json::object(), {}, cancel)); }).join();
        ASSERT_TRUE(got->ok()) << got->error();
        EXPECT_EQ(got->value(), (Json{{"builds", n}, {"leftover", {nullptr, nullptr}}}));
    }
    EXPECT_FALSE(session->interrupted());
}

TEST(ScriptHostBuild, AnInterruptedSessionIsReplacedByLoadingAnew) {
    const char* program = "globalThis.__kvr_build = r => { if (r.spin) for (;;) {} return 'ok'; };";
    auto session = load_ok(program);
    ASSERT_TRUE(session);
    const std::atomic<bool> cancel{false};
    EXPECT_FALSE(session->build({{"spin", true}}, {}, cancel).ok());
    ASSERT_TRUE(session->interrupted());
    EXPECT_EQ(session->build({{"spin", false}}, {}, cancel).error(), "NATIVE_JS_SESSION_INTERRUPTED");

    // The owner drops the interrupted session and loads the program again.
    session = load_ok(program);
    ASSERT_TRUE(session);
    auto got = session->build({{"spin", false}}, {}, cancel);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got.value(), Json("ok"));
}

TEST(ScriptHostBuild, CancelBeforeTheBuildLeavesTheSessionUsable) {
    auto session = load_ok("globalThis.__kvr_build = () => 7;");
    ASSERT_TRUE(session);
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(session->build(Json::object(), {}, cancelled).error(), "Đã hủy dựng mô hình.");
    EXPECT_FALSE(session->interrupted());
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(session->build(Json::object(), {}, cancel).value(), Json(7));
}

// A cancel from another thread while the program runs. The build's limit is an hour, so only the
// cancel can end it: were the flag ignored, the test would hang rather than pass.
TEST(ScriptHostBuild, CancelDuringABuildStopsItAndInterruptsTheSession) {
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> errors;  // a part of the answer, any one of them
    };
    const std::vector<Case> cases = {
        {"synchronous loop, stopped by the limit callback", "globalThis.__kvr_build = () => { for (;;) {} };",
         {"terminated"}},
        // The polling loop itself runs a little script between its checks; a cancel that lands
        // during one is met by the limit callback instead.
        {"pending promise, stopped by the polling loop", "globalThis.__kvr_build = () => new Promise(() => {});",
         {kTimedOut, "terminated"}},
    };
    for (const auto& c : cases) {
        for (;;) {
            auto session = load_ok(c.program, TimeLimits{300ms, 1h});
            ASSERT_TRUE(session) << c.name;
            std::atomic<bool> cancel{false};
            std::thread canceller([&] {
                std::this_thread::sleep_for(50ms);
                cancel.store(true);
            });
            auto got = session->build(Json::object(), {}, cancel);
            canceller.join();
            ASSERT_FALSE(got.ok()) << c.name;
            // A loaded machine may set the flag before the build began; then try again.
            if (got.error() == "Đã hủy dựng mô hình.") continue;
            EXPECT_TRUE(std::ranges::any_of(c.errors, [&](const std::string& e) { return got.error().find(e) != std::string::npos; }))
                << c.name << ": " << got.error();
            EXPECT_TRUE(session->interrupted()) << c.name;
            break;
        }
    }
}

}  // namespace
