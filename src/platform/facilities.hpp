#pragma once
// The shell's facilities, registered in order before the application runs: the native file
// dialogs, the self-updater (configured from the built-in settings) and the process facility.
#include "desktop/config.hpp"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class Facilities {
public:
    void register_dialogs() { names_.push_back("dialog"); }
    void register_updater() { names_.push_back("updater"); }
    void register_process() { names_.push_back("process"); }
    const std::vector<std::string>& names() const { return names_; }

    // Each facility reads its settings; a facility that cannot start from them fails start-up.
    std::optional<std::string> initialise(const desktop::BuiltInConfig& config);

private:
    std::vector<std::string> names_;
};

}  // namespace platform
