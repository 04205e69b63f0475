#pragma once
// The text feature's state: one job slot shared by builds and exports, and the cache of one scope
// (one service connection and one design).
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "common/wiped_bytes.hpp"
#include "native_timetable/state.hpp"
#include "text_product/session.hpp"

#include <memory>
#include <optional>
#include <string>

namespace native_text {

// The last successful build: its cache key, the job that made it or last answered it, and the
// script's result.
struct LastBuild {
    std::string key;
    std::string job_id;
    common::Json result;
};

struct Cache {
    std::string scope;  // empty at start and after a reset
    std::unique_ptr<text_product::TextSession> session;
    std::optional<common::WipedBytes> pack;
    std::optional<LastBuild> last;

    bool empty() const { return scope.empty() && !session && !pack && !last; }
    void reset() {
        scope.clear();
        session.reset();
        pack.reset();
        last.reset();
    }
};

using ScriptSource = native_timetable::ScriptSource;

struct TextState {
    common::JobSlot slot = common::make_job_slot();
    common::SharedCell<Cache> cache = common::make_cell<Cache>();
    ScriptSource script = native_timetable::embedded_script("text.js.gz");
};

}  // namespace native_text
