#pragma once
// The shell's facilities, registered in order before the application runs: the native file
// dialogs, the self-updater (configured from the built-in settings) and the process facility.
#include "desktop/config.hpp"
#include "desktop/progress_channels.hpp"
#include "desktop/updater/service.hpp"

#include <filesystem>
#include <memory>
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
    // The updater replaces `executable` when it installs. Under the test switch (`automation`) the
    // updater takes its release channel from the environment (see apply_test_overrides).
    std::optional<std::string> initialise(const desktop::BuiltInConfig& config, const std::filesystem::path& executable,
                                          bool automation);

    desktop::updater::UpdaterService* updater() const { return updater_.get(); }
    desktop::ProgressChannels* channels() { return &channels_; }

private:
    std::vector<std::string> names_;
    desktop::ProgressChannels channels_;
    std::unique_ptr<desktop::updater::UpdaterService> updater_;
};

}  // namespace platform
