#pragma once
// The script host: runs an embedded geometry program (one gzip-compressed classic script) in
// JavaScriptCore through its C API, on the calling job thread; the host has no thread of its own.
//
// The protocol with every program:
// - the program defines `__kvr_build(request)`, answering the result or a promise of it;
// - before each build the host sets `__kvr_font_bytes` to an object of Uint8Arrays, one per
//   `FontInput`, and then evaluates one string that calls `__kvr_build` with the request's JSON
//   text and stores the settled result in `__kvr_result_json` (as JSON text) or the failure in
//   `__kvr_error` (as text); the host polls those two globals, letting due promise jobs run
//   between polls.
//
// Time limits: loading runs under a 30 s limit, a build under 120 s. The engine calls back every
// 0.025 s of script execution; the callback terminates the script once the deadline has passed
// or the job's cancel flag is set. A build that was cancelled or ran out of time leaves the
// session interrupted: it refuses every further build, and its owner drops it and loads anew.
//
// WebAssembly: the engine's asynchronous `WebAssembly.instantiate` never settles here, because a
// job thread has no run loop to finish the compilation on, so programs must compile and
// instantiate modules synchronously (`new WebAssembly.Module`, `new WebAssembly.Instance`, e.g.
// through emscripten's `instantiateWasm` hook). The time limit does not stop a WebAssembly call
// that is running: it takes effect only when control is back in JavaScript. Programs therefore
// keep each call into WebAssembly short, so that cancel and the deadline act between calls.
//
// Promise jobs: the engine runs due promise jobs as it leaves each evaluation, every job as an
// entry of its own, and the limit counts execution per entry. So the limit stops a job that runs
// longer than the interval, but never a chain of jobs that are each shorter (an `await` in a
// loop): such a chain runs to its end, however long, and an endless one never returns. Programs
// await a bounded number of times and do their long work in plain synchronous code.
#include "common/json.hpp"
#include "native_js/font_input.hpp"
#include "native_js/outcome.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The engine's opaque types, so that users of the session need not see the engine's headers.
struct OpaqueJSContextGroup;
struct OpaqueJSContext;
struct OpaqueJSValue;

namespace native_js::jsc {

using Clock = std::chrono::steady_clock;

struct TimeLimits {
    Clock::duration load = std::chrono::seconds(30);
    Clock::duration build = std::chrono::seconds(120);
};

inline constexpr std::size_t kMaxProgramBytes = 16'777'216;       // compressed, 16 MiB
inline constexpr std::size_t kMaxProgramText = 33'554'432;        // inflated, 32 MiB
inline constexpr std::size_t kMaxFontEntries = 8;
// Tunes the engine for the geometry programs; a process calls it first thing in main, before any
// use of the engine (its options are fixed once the first virtual machine exists). It leaves out
// the engine's optimizing WebAssembly tier: a build spends its seconds in a few large modules
// whose hot functions that tier compiles again in the background, and those compiles cost more
// than they win back in a build that short, most of all on one core, where they take turns with
// the build itself. The engine's environment variable JSC_useOMGJIT, when set, decides instead.
void tune_engine();

inline constexpr std::size_t kMaxFontPayload = 67'108'864;        // all entries together, 64 MiB
inline constexpr std::size_t kMaxFontName = 160;                  // bytes
inline constexpr std::size_t kMaxRequestText = 8'388'608;         // 8 MiB
inline constexpr std::size_t kMaxEngineText = 268'435'456;        // 256 MiB, NUL included

// One engine context with one program loaded into it. Owned by exactly one cache entry; used
// by one thread at a time (the cache's lock is held for the whole build).
class Session {
public:
    // Inflates and evaluates `program` (after the host's standard shims) under the load limit.
    static Outcome<std::unique_ptr<Session>> load(std::span<const std::uint8_t> program,
                                                  TimeLimits limits = {});

    // Runs one build. `cancel` is read from this thread only; another thread may set it.
    Outcome<common::Json> build(const common::Json& request, std::span<const FontInput> fonts,
                                const std::atomic<bool>& cancel);
    // The same, answering the result's JSON text as the program wrote it, unparsed, for callers
    // that stream a large answer instead of holding it as a document.
    Outcome<std::string> build_text(const common::Json& request, std::span<const FontInput> fonts,
                                    const std::atomic<bool>& cancel);

    bool interrupted() const { return interrupted_; }

    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Engine helpers, each answering the host's error code in place of an engine failure.
    // eval: the completion value; a thrown value comes back as its text, so a program's own
    // message passes through.
    static Outcome<const OpaqueJSValue*> eval(const OpaqueJSContext* context, std::string_view script);
    // eval_call: as eval, but a thrown error object comes back as its message alone, as the
    // message of a rejected promise does: a build that throws before its first await answers the
    // same text as one that throws after it.
    static Outcome<const OpaqueJSValue*> eval_call(const OpaqueJSContext* context, std::string_view script);
    // property: a global property as text, or nothing when it is undefined or null.
    static Outcome<std::optional<std::string>> property(const OpaqueJSContext* context, const char* name);
    // string: a value as UTF-8 text.
    static Outcome<std::string> string(const OpaqueJSContext* context, const OpaqueJSValue* value);

private:
    Session(const OpaqueJSContextGroup* group, OpaqueJSContext* context, TimeLimits limits)
        : group_(group), context_(context), limits_(limits) {}

    Outcome<std::string> request_text(const common::Json& request) const;
    std::optional<std::string> set_font_table(std::span<const FontInput> fonts);
    Outcome<std::string> await_answer(const std::atomic<bool>& cancel, Clock::time_point deadline);

    const OpaqueJSContextGroup* group_;
    OpaqueJSContext* context_;
    TimeLimits limits_;
    bool interrupted_ = false;
};

}  // namespace native_js::jsc
