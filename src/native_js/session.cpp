/*
 * Runs a gzipped script program in its own engine context and puts build requests to it.
 * Session::load unpacks the program, evaluates the shims and then the program under a deadline.
 * Each build installs a fresh font table, starts `__kvr_build` with the request pasted in as JSON,
 * and polls two globals for the result or the error its promise leaves there. A build that is
 * cancelled, late or terminated marks the session as interrupted, and later builds on it are
 * refused.
 */
#include "native_js/session.hpp"

#include "native_js/engine_signals.hpp"

#include "common/gzip.hpp"
#include "common/utf8.hpp"
#include "native_js/engine.hpp"
#include "native_js/shims.hpp"

#include <jsc/jsc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace native_js::jsc {
namespace {

constexpr const char* kCancelledBeforeStart = "Đã hủy dựng mô hình.";
constexpr const char* kCancelledOrTimedOut = "Đã hủy hoặc hết thời gian dựng mô hình.";

// Both globals are cleared first, so polling cannot pick up an earlier build's outcome. A rejected
// promise ends up in `__kvr_error`; an exception thrown directly by `__kvr_build` leaves the
// evaluation itself and is caught by eval_call.
constexpr std::string_view kBuildPrefix =
    "globalThis.__kvr_result_json=null;globalThis.__kvr_error=null;"
    "Promise.resolve(globalThis.__kvr_build(";
constexpr std::string_view kBuildSuffix =
    ")).then(x=>{globalThis.__kvr_result_json=JSON.stringify(x)},"
    "e=>{globalThis.__kvr_error=String(e&&e.message||e)});";
constexpr std::string_view kResetAnswer = "globalThis.__kvr_result_json=null;globalThis.__kvr_error=null;";

// The font table's entries: the engine's don't-delete flag. The low bit has no meaning to the
// engine; it is set as the scripts have always seen these properties.
constexpr JSPropertyAttributes kFontAttributes = kJSPropertyAttributeDontDelete | 1u;

// Releases the context before its group, the order the engine requires.
void release(JSContextGroupRef group, JSGlobalContextRef context) {
    if (context) JSGlobalContextRelease(context);
    if (group) JSContextGroupRelease(group);
}

// JSON can carry neither NaN nor infinities; writing them as null would change the request.
bool finite_numbers(const common::Json& value) {
    switch (value.type()) {
    case common::Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case common::Json::value_t::array:
    case common::Json::value_t::object:
        for (const auto& item : value)
            if (!finite_numbers(item)) return false;
        return true;
    default:
        return true;
    }
}

}  // namespace

// Engine options have to be set before the engine is first used, so call this ahead of the first
// Session::load.
void tune_engine() {
    // The engine's own environment variable, when given, is left to decide.
    if (!std::getenv("JSC_useOMGJIT")) jsc_options_set_boolean("useOMGJIT", FALSE);
}

Outcome<std::unique_ptr<Session>> Session::load(std::span<const std::uint8_t> program, TimeLimits limits) {
    if (program.empty() || program.size() > kMaxProgramBytes) return fail("NATIVE_JS_PROGRAM_LIMIT");
    // The limit on the unpacked text is separate from the one on the compressed bytes, because a
    // small archive can unpack to a very large text.
    auto inflated = common::gunzip(program, kMaxProgramText);
    if (!inflated.bytes) {
        return fail(inflated.error == common::GunzipError::too_large ? "NATIVE_JS_PROGRAM_LIMIT"
                                                                      : "NATIVE_JS_PROGRAM_INVALID");
    }
    const std::string& text = *inflated.bytes;
    if (!common::is_valid_utf8(text)) return fail("NATIVE_JS_PROGRAM_INVALID");

    JSContextGroupRef group = JSContextGroupCreate();
    if (!group) return fail("NATIVE_JS_ALLOCATION");
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(group, nullptr);
    if (!context) {
        release(group, nullptr);
        return fail("NATIVE_JS_ALLOCATION");
    }
    // The engine's signal handler exists only after a context has been made, so this cannot move
    // further up.
    keep_errno_across_engine_signals();

    // The shims go in before the program, which may use them as soon as it is evaluated, and run
    // with no time limit armed.
    auto shims = eval(context, shim_script());
    if (!shims.ok()) {
        release(group, context);
        return fail(shims.error());
    }

    // Loading is not cancellable: the flag is never set, only the deadline ends a runaway load.
    const std::atomic<bool> never{false};
    LimitContext limit_context{&never, Clock::now() + limits.load};
    // The lambda ends the armed scope as soon as the evaluation returns. The limit is thus cleared
    // while the group is still alive, before the failure branch below releases it.
    auto loaded = [&] {
        ScopedLimit armed(group, limit_context);
        return eval(context, text);
    }();
    if (!loaded.ok()) {
        release(group, context);
        return fail(loaded.error());
    }
    return std::unique_ptr<Session>(new Session(group, context, limits));
}

Session::~Session() {
    // Needs the group, so it comes before the release.
    JSContextGroupClearExecutionTimeLimit(group_);
    release(group_, context_);
}

// The text is placed in the build script as a JavaScript expression, which works because JSON is
// valid JavaScript syntax. The size limit counts UTF-8 bytes, not characters.
Outcome<std::string> Session::request_text(const common::Json& request) const {
    if (!finite_numbers(request)) return fail("NATIVE_JS_REQUEST_INVALID");
    std::string text;
    try {
        // Strict: a request with broken UTF-8 is refused rather than silently repaired.
        text = request.dump(-1, ' ', false, common::Json::error_handler_t::strict);
    } catch (const common::Json::exception&) {
        return fail("NATIVE_JS_REQUEST_INVALID");
    }
    if (text.size() > kMaxRequestText) return fail("NATIVE_JS_REQUEST_LIMIT");
    return text;
}

// Returns nothing on success, otherwise an error code. The new table becomes visible to scripts
// only in the last step, so a failure on any font leaves the previous global as it was. An empty
// list still installs an empty table, which keeps an earlier build's fonts from being found.
std::optional<std::string> Session::set_font_table(std::span<const FontInput> fonts) {
    JSValueRef exception = nullptr;
    JSObjectRef table = JSObjectMake(context_, nullptr, nullptr);
    if (!table) return "NATIVE_JS_FONT_ALLOCATION";
    for (const FontInput& font : fonts) {
        if (font.name.empty() || font.name.size() > kMaxFontName || font.bytes.empty())
            return "NATIVE_JS_FONT_INVALID";
        auto name = JsString::make(font.name);
        if (!name.ok()) return name.error();
        void* copy = std::malloc(font.bytes.size());
        if (!copy) return "NATIVE_JS_FONT_ALLOCATION";
        std::memcpy(copy, font.bytes.data(), font.bytes.size());
        // From here on the engine owns the copy, failure included: it calls drop_bytes itself.
        JSObjectRef array = JSObjectMakeTypedArrayWithBytesNoCopy(
            context_, kJSTypedArrayTypeUint8Array, copy, font.bytes.size(), &drop_bytes, nullptr, &exception);
        if (!array || exception) return "NATIVE_JS_FONT_ALLOCATION";
        JSObjectSetProperty(context_, table, name.value().get(), array, kFontAttributes, &exception);
        if (exception) return "NATIVE_JS_FONT_PROPERTY";
    }
    auto global_name = JsString::make("__kvr_font_bytes");
    if (!global_name.ok()) return global_name.error();
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), global_name.value().get(), table,
                        kJSPropertyAttributeNone, &exception);
    if (exception) return "NATIVE_JS_FONT_PROPERTY";
    return std::nullopt;
}

// Same as build_text, with the answer parsed; text that is not strict JSON is a failure even
// though the build itself finished.
Outcome<common::Json> Session::build(const common::Json& request, std::span<const FontInput> fonts,
                                     const std::atomic<bool>& cancel) {
    Outcome<std::string> text = build_text(request, fonts, cancel);
    if (!text.ok()) return fail(text.error());
    auto parsed = common::parse_json_strict(text.value());
    if (!parsed.value) return fail("NATIVE_JS_OUTPUT_INVALID");
    return std::move(*parsed.value);
}

Outcome<std::string> Session::build_text(const common::Json& request, std::span<const FontInput> fonts,
                                         const std::atomic<bool>& cancel) {
    // The refusals from here to the font table happen before the build script runs and do not mark
    // the session, so it can take another request.
    if (interrupted_) return fail("NATIVE_JS_SESSION_INTERRUPTED");
    if (cancel.load()) return fail(kCancelledBeforeStart);

    if (fonts.size() > kMaxFontEntries) return fail("NATIVE_JS_FONT_LIMIT");
    std::size_t payload = 0;
    for (const FontInput& font : fonts) {
        // Comparing with the room left avoids an overflowing sum, and the subtraction cannot wrap
        // because `payload` never exceeds the limit. With 10 bytes left, an entry of 11 is refused
        // and one of 10 fits.
        if (font.bytes.size() > kMaxFontPayload - payload) return fail("NATIVE_JS_FONT_LIMIT");
        payload += font.bytes.size();
    }
    auto text = request_text(request);
    if (!text.ok()) return fail(text.error());
    if (auto error = set_font_table(fonts)) return fail(*error);

    std::string script;
    script.reserve(kBuildPrefix.size() + text.value().size() + kBuildSuffix.size());
    script.append(kBuildPrefix).append(text.value()).append(kBuildSuffix);

    // The time starts after the request has been written out and the fonts copied, and the same
    // deadline serves the engine's callback and the polling loop.
    const Clock::time_point deadline = Clock::now() + limits_.build;
    LimitContext limit_context{&cancel, deadline};
    // One armed scope covers both the start and the polling, since promise jobs run during the
    // polling can loop forever too.
    Outcome<std::string> answer = [&]() -> Outcome<std::string> {
        ScopedLimit armed(group_, limit_context);
        auto started = eval_call(context_, script);
        if (!started.ok()) return fail(started.error());
        return await_answer(cancel, deadline);
    }();
    // Whatever the answer, a build that was cancelled, ran out of time or was terminated leaves
    // the engine in a state not worth trusting; a complete result is still handed back.
    const bool stopped = !answer.ok() && (answer.error().find("terminated") != std::string::npos ||
                                          answer.error().find("INTERRUPTED") != std::string::npos);
    // The cancel and deadline tests are needed beside `stopped`: the text await_answer gives for
    // those cases contains neither of the words searched for. A result that arrives just past the
    // deadline is returned, yet the session takes no further build.
    if (cancel.load() || Clock::now() >= deadline || stopped) interrupted_ = true;
    return answer;
}

// Polls until one global is set, looking at the error before the result. Cancellation and timeout
// leave the loop the same way and share one message.
Outcome<std::string> Session::await_answer(const std::atomic<bool>& cancel, Clock::time_point deadline) {
    while (!cancel.load()) {
        if (Clock::now() >= deadline) break;
        auto error = property(context_, "__kvr_error");
        if (!error.ok()) return fail(error.error());
        if (error.value()) return fail(std::move(*error.value()));

        auto result = property(context_, "__kvr_result_json");
        if (!result.ok()) return fail(result.error());
        if (result.value()) {
            // The result has already been copied into a C++ string, so clearing the globals lets
            // the engine drop its own, possibly large, copy.
            auto reset = eval(context_, kResetAnswer);
            if (!reset.ok()) return fail(reset.error());
            return std::move(*result.value());
        }
        // Evaluating anything lets the engine run the promise jobs that have come due.
        auto tick = eval(context_, "void 0");
        if (!tick.ok()) return fail(tick.error());
        std::this_thread::yield();
    }
    return fail(kCancelledOrTimedOut);
}

}  // namespace native_js::jsc
