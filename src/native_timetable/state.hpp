#pragma once
// The timetable feature's state: one job slot shared by builds and exports, and the cache of one
// scope (one service connection and one design).
#include "common/embedded_geometry.hpp"
#include "common/job_slot.hpp"
#include "common/wiped_bytes.hpp"
#include "native_js/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace native_timetable {

// The last successful build: what the same request answers again, and what an export may take.
struct LastBuild {
    std::string key;      // the request's cache key, 64 lower-case hex digits
    std::string job_id;   // the job that made it or last answered it
    std::string message;  // the preview message
};

struct Cache {
    std::string scope;  // empty when new or reset
    std::unique_ptr<native_js::jsc::Session> session;
    std::optional<common::WipedBytes> pack;  // the character font pack
    std::optional<LastBuild> last;

    bool empty() const { return scope.empty() && !session && !pack && !last; }
    void reset() {
        scope.clear();
        session.reset();
        pack.reset();
        last.reset();
    }
};

// What a session is made from and handed with every build. The embedded program and modules by
// default; development runs and tests hand in their own programs.
struct ScriptSource {
    std::span<const std::uint8_t> program;
    std::span<const std::uint8_t> manifold;
    native_js::jsc::TimeLimits limits{};
    // HarfBuzz, which the programs shape their text with.
    std::span<const std::uint8_t> shaper = common::embedded_geometry("__harfbuzz.wasm");
};

inline ScriptSource embedded_script(std::string_view program) {
    return {common::embedded_geometry(program), common::embedded_geometry("__manifold.wasm"), {}};
}

struct TimetableState {
    common::JobSlot slot = common::make_job_slot();
    common::SharedCell<Cache> cache = common::make_cell<Cache>();
    ScriptSource script = embedded_script("timetable.js.gz");
};

}  // namespace native_timetable
