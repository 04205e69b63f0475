#pragma once
// The timetable feature's state: one job slot shared by builds and exports, and the cache of one
// scope (one service connection and one design).
#include "common/embedded_geometry.hpp"
#include "common/job_slot.hpp"
#include "native_js/session.hpp"
#include "native_timetable/product_jobs.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace native_timetable {

// The cache's answer to a build is the preview message.
using Cache = ScriptCache<native_js::jsc::Session, std::string>;
using LastBuild = Cache::Last;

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
