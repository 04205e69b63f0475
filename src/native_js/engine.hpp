#pragma once
// The host's thin layer over the engine's C API: owned engine strings, the execution-time
// callback with its limit context, and the deallocator of the byte arrays handed to scripts.
#include "native_js/jsc_time_limit.hpp"
#include "native_js/outcome.hpp"
#include "native_js/session.hpp"

#include <atomic>
#include <string_view>

namespace native_js::jsc {

// An engine string made from UTF-8 text (refused when it holds a NUL or is not well-formed),
// released when it goes out of use.
class JsString {
public:
    static Outcome<JsString> make(std::string_view text);
    ~JsString();
    JsString(JsString&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
    JsString& operator=(JsString&&) = delete;
    JsString(const JsString&) = delete;
    JSStringRef get() const { return ref_; }

private:
    explicit JsString(JSStringRef ref) : ref_(ref) {}
    JSStringRef ref_;
};

// What the callback sees. It belongs to the operation that set the limit and is valid only
// until that operation clears the limit, which it always does before returning.
struct LimitContext {
    const std::atomic<bool>* cancel;
    Clock::time_point deadline;
};

inline constexpr double kLimitInterval = 0.025;  // seconds of execution between callbacks

// The engine's should-terminate callback: true once cancelled or past the deadline; otherwise
// re-arms itself for another interval (the engine would run on unlimited otherwise).
bool limit(JSContextRef context, void* limit_context);

// The limit armed on a group for one scope: cleared when the scope ends, however it ends, so
// that the engine never calls back with a limit context that is gone.
class ScopedLimit {
public:
    ScopedLimit(JSContextGroupRef group, LimitContext& ctx);
    ~ScopedLimit();
    ScopedLimit(const ScopedLimit&) = delete;
    ScopedLimit& operator=(const ScopedLimit&) = delete;

private:
    JSContextGroupRef group_;
};

// Frees the host's copy of a payload once the engine lets go of its array.
void drop_bytes(void* bytes, void* owner);

}  // namespace native_js::jsc
