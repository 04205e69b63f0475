#pragma once
// The Maker's shared state: the job slot that builds and exports share, and the four caches of
// one scope (one service connection and one design), each in its own cell so that a job carries
// exactly the cells it needs and never locks them all at once.
#include "common/job_slot.hpp"
#include "common/wiped_bytes.hpp"
#include "maker/products.hpp"
#include "maker/session.hpp"
#include "native_js/session.hpp"
#include "native_timetable/state.hpp"

#include <memory>
#include <optional>
#include <string>

namespace native_maker {

// One font taken from the font pack, under the scope key, ":" and the font name.
struct FontEntry {
    std::string key;
    common::WipedBytes bytes;
};

// The loaded Maker geometry script, under its runtime key.
struct ScriptEntry {
    std::string key;
    std::unique_ptr<native_js::jsc::Session> session;
};

// What the last successful build left for an export.
struct ExportSnapshot {
    std::string scope;
    std::string key;   // the build's job id, handed back by the page as `snapshotKey`
    std::string font;  // the font name the build resolved, also when it needed none
    maker::products::Output output;
    std::optional<common::WipedBytes> font_bytes;
    common::Json request;   // as sent to the script, with `_cacheKey`
    maker::session::SharedPixels pixels;  // the request picture's decoded bytes, when the build had them
    bool scripted = false;  // the live script session holds exactly this build
};

inline constexpr std::size_t kVectoriseBudget = 33'554'432;  // 32 MiB

using ScriptSource = native_timetable::ScriptSource;

struct MakerState {
    common::JobSlot active_job = common::make_job_slot();
    common::SharedCell<maker::session::Session> vector_session =
        common::make_cell<maker::session::Session>(std::in_place, kVectoriseBudget);
    common::SharedCell<std::optional<FontEntry>> font_cache = common::make_cell<std::optional<FontEntry>>();
    common::SharedCell<std::optional<ScriptEntry>> script_session = common::make_cell<std::optional<ScriptEntry>>();
    common::SharedCell<std::optional<ExportSnapshot>> export_snapshot =
        common::make_cell<std::optional<ExportSnapshot>>();
    // The embedded Maker geometry script (geometry/maker with the core's WebAssembly build).
    ScriptSource script = native_timetable::embedded_script("maker.js.gz");
};

}  // namespace native_maker
