#pragma once
// The facility operations the shell answers itself, once the grant check has admitted them.
// Granted operations that the shell does not provide (the tray, the menus, most window queries)
// answer "does not exist".
#include "desktop/command.hpp"

#include <functional>
#include <optional>
#include <string>

namespace desktop {

class ProgressChannels;
namespace updater {
class UpdaterService;
}

struct FacilityHooks {
    // Schedules the restart of the application; gives an error text when it cannot. Empty where
    // the process cannot restart itself (the headless command runner).
    std::function<std::optional<std::string>()> restart;
    // The self-updater and the channels its progress travels on; both outlive the facility.
    // Without an updater its operations are refused.
    updater::UpdaterService* updater = nullptr;
    ProgressChannels* channels = nullptr;
};

class FacilityOps {
public:
    explicit FacilityOps(FacilityHooks hooks) : hooks_(std::move(hooks)) {}
    // Settles the call's responder at once, or hands the work to the blocking pool; runs on the
    // main thread and never blocks.
    void handle(const CommandCall& call) const;

private:
    FacilityHooks hooks_;
};

inline constexpr const char* kUpdaterMissing = "the updater is not available in this program";

}  // namespace desktop
