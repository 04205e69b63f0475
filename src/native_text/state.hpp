#pragma once
// The text feature's state: one job slot shared by builds and exports, and the cache of one scope
// (one service connection and one design).
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "native_timetable/state.hpp"
#include "text_product/session.hpp"

namespace native_text {

// The cache's answer to a build is the script's result.
// The last build is kept as the answer's JSON text, as it is sent.
using Cache = native_timetable::ScriptCache<text_product::TextSession, std::string>;
using LastBuild = Cache::Last;

using ScriptSource = native_timetable::ScriptSource;

struct TextState {
    common::JobSlot slot = common::make_job_slot();
    common::SharedCell<Cache> cache = common::make_cell<Cache>();
    ScriptSource script = native_timetable::embedded_script("text.js.gz");
};

}  // namespace native_text
