/*
 * Wraps the engine's C calls so that script errors, engine failures and unusable text all come
 * back as an Outcome. Scripts and property names go in through JsString::make, and values come out
 * through Session::string, which checks size and encoding. ScopedLimit arms the time limit on a
 * context group, and the callback keeps re-arming itself until the run is cancelled, late or over.
 */
#include "native_js/engine.hpp"

#include "common/utf8.hpp"

#include <cstdlib>
#include <memory>
#include <string>

namespace native_js::jsc {

Outcome<JsString> JsString::make(std::string_view text) {
    // The engine would cut the text at a NUL, and read broken UTF-8 as some other text.
    if (text.find('\0') != std::string_view::npos || !common::is_valid_utf8(text))
        return fail("NATIVE_JS_INVALID_STRING");
    // A string_view need not end in a NUL, which the C call relies on, hence the copy.
    const std::string terminated(text);
    JSStringRef ref = JSStringCreateWithUTF8CString(terminated.c_str());
    if (!ref) return fail("NATIVE_JS_ALLOCATION");
    return JsString(ref);
}

JsString::~JsString() {
    // A moved-from JsString holds null and has nothing to release.
    if (ref_) JSStringRelease(ref_);
}

// The interval counts execution time while the deadline is compared with the clock, so a running
// script notices a cancel or a passed deadline after about 25 ms more of execution.
bool limit(JSContextRef context, void* limit_context) {
    auto* ctx = static_cast<LimitContext*>(limit_context);
    if (ctx->cancel->load(std::memory_order_relaxed)) return true;
    if (Clock::now() >= ctx->deadline) return true;
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), kLimitInterval, &limit, ctx);
    return false;
}

ScopedLimit::ScopedLimit(JSContextGroupRef group, LimitContext& ctx) : group_(group) {
    JSContextGroupSetExecutionTimeLimit(group, kLimitInterval, &limit, &ctx);
}

ScopedLimit::~ScopedLimit() { JSContextGroupClearExecutionTimeLimit(group_); }

void drop_bytes(void* bytes, void* owner) {
    (void)owner;
    // Must stay the counterpart of the std::malloc in Session::set_font_table.
    std::free(bytes);
}

Outcome<JSValueRef> Session::eval(JSContextRef context, std::string_view script) {
    auto text = JsString::make(script);
    if (!text.ok()) return fail(text.error());
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(context, text.value().get(), nullptr, nullptr, 1, &exception);
    if (exception) {
        auto message = string(context, exception);
        return fail(message.ok() ? message.value() : "NATIVE_JS_EXCEPTION");
    }
    // No value and no exception is reported with a text containing INTERRUPTED, which
    // Session::build_text looks for when it decides whether the session may be used again.
    if (!value) return fail("NATIVE_JS_INTERRUPTED");
    return value;
}

// Like eval, but for a thrown object it prefers the `message` property: for `throw new Error("no
// font")` eval fails with "Error: no font", this with "no font". An empty or non-string message
// falls back to the whole exception as text.
Outcome<const OpaqueJSValue*> Session::eval_call(JSContextRef context, std::string_view script) {
    auto text = JsString::make(script);
    if (!text.ok()) return fail(text.error());
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(context, text.value().get(), nullptr, nullptr, 1, &exception);
    if (exception) {
        JSValueRef thrown = exception;
        if (JSValueIsObject(context, exception)) {
            auto key = JsString::make("message");
            // Kept apart from `exception`, so that a `message` getter that throws does not replace
            // the error being reported.
            JSValueRef inner = nullptr;
            JSValueRef message =
                key.ok() ? JSObjectGetProperty(context, JSValueToObject(context, exception, nullptr), key.value().get(),
                                               &inner)
                         : nullptr;
            if (!inner && message && JSValueIsString(context, message)) thrown = message;
        }
        auto message = string(context, thrown);
        if (message.ok() && !message.value().empty()) return fail(std::move(message.value()));
        auto whole = string(context, exception);
        return fail(whole.ok() ? whole.value() : "NATIVE_JS_EXCEPTION");
    }
    if (!value) return fail("NATIVE_JS_INTERRUPTED");
    return value;
}

Outcome<std::optional<std::string>> Session::property(JSContextRef context, const char* name) {
    auto key = JsString::make(name);
    if (!key.ok()) return fail(key.error());
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(context, JSContextGetGlobalObject(context), key.value().get(), &exception);
    if (exception) return fail("NATIVE_JS_PROPERTY_ERROR");
    // A missing, undefined or null property is an empty optional, not a failure; an empty string
    // still counts as a value.
    if (!value || JSValueIsUndefined(context, value) || JSValueIsNull(context, value))
        return std::optional<std::string>();
    auto text = string(context, value);
    if (!text.ok()) return fail(text.error());
    return std::optional<std::string>(std::move(text.value()));
}

Outcome<std::string> Session::string(JSContextRef context, JSValueRef value) {
    JSValueRef exception = nullptr;
    // Converting an object can run the script's own toString, so this may throw.
    JSStringRef ref = JSValueToStringCopy(context, value, &exception);
    if (!ref || exception) {
        if (ref) JSStringRelease(ref);
        return fail("NATIVE_JS_STRING_ERROR");
    }
    std::unique_ptr<OpaqueJSString, decltype(&JSStringRelease)> owned(ref, &JSStringRelease);
    const std::size_t bound = JSStringGetMaximumUTF8CStringSize(ref);
    // Tested on the worst-case bound before anything is allocated, so plain ASCII text is refused
    // at about a third of kMaxEngineText.
    if (bound > kMaxEngineText) return fail("NATIVE_JS_OUTPUT_LIMIT");
    // The bound is three bytes a character: a buffer left unfilled, since a zeroed one of that size
    // cost more than the conversion itself for a large answer.
    std::unique_ptr<char[]> buffer(new char[bound]);
    const std::size_t written = JSStringGetUTF8CString(ref, buffer.get(), bound);  // NUL included
    if (written == 0) return fail("NATIVE_JS_STRING_ERROR");
    std::string text(buffer.get(), written - 1);
    if (!common::is_valid_utf8(text)) return fail("NATIVE_JS_STRING_ERROR");
    return text;
}

}  // namespace native_js::jsc
