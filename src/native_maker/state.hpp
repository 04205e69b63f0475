#pragma once
#include "common/job_slot.hpp"
#include "maker/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native_js::jsc {
class Session;  // a script-host session of the embedded geometry scripts
}

namespace native_maker {

// Font bytes held for the Maker; wiped before they are released.
struct HeldFont {
    std::string name;
    std::vector<std::uint8_t> bytes;
    HeldFont() = default;
    HeldFont(const HeldFont&) = delete;
    HeldFont& operator=(const HeldFont&) = delete;
    HeldFont(HeldFont&&) = default;
    HeldFont& operator=(HeldFont&&) = default;
    ~HeldFont() {
        volatile std::uint8_t* p = bytes.data();
        for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    }
};

struct ScriptSessionEntry {
    std::string key;
    std::shared_ptr<native_js::jsc::Session> session;
};

// What an export needs of the last preview build.
struct ExportSnapshot {
    std::string project_id;
    std::string snapshot_key;
};

inline constexpr std::size_t kVectoriseBudget = 33'554'432;  // 32 MiB

struct MakerState {
    common::JobSlot job = common::make_job_slot();
    common::SharedCell<maker::session::Session> vectorise =
        common::make_cell<maker::session::Session>(maker::session::Session(kVectoriseBudget));
    common::SharedCell<std::optional<HeldFont>> font = common::make_cell<std::optional<HeldFont>>();
    common::SharedCell<std::optional<ScriptSessionEntry>> script = common::make_cell<std::optional<ScriptSessionEntry>>();
    common::SharedCell<std::optional<ExportSnapshot>> snapshot = common::make_cell<std::optional<ExportSnapshot>>();
};

}  // namespace native_maker
