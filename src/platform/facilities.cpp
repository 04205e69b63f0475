/*
 * Starts the registered facilities that need settings, which here means building the updater
 * service from the built-in configuration; the other names are skipped. A returned string is the
 * error that stops start-up, and `updater()` stays null unless the service was built.
 */
#include "platform/facilities.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::string> Facilities::initialise(const desktop::BuiltInConfig& config,
                                                  const std::filesystem::path& executable, bool automation) {
    for (const std::string& name : names_) {
        if (name != "updater") continue;
        auto plugin = config.plugin_settings("updater");
        if (!plugin) return std::string("the updater has no settings");
        auto built = desktop::updater::settings_from_config(*plugin);
        if (auto* error = std::get_if<std::string>(&built)) return *error;
        auto settings = std::get<desktop::updater::UpdaterSettings>(std::move(built));
        settings.current_version = config.version;
        settings.executable = executable;
        // Overrides must come after the configured values and before the settings are moved into
        // the service.
        if (automation) desktop::updater::apply_test_overrides(settings, [](const char* n) { return std::getenv(n); });
        updater_ = std::make_unique<desktop::updater::UpdaterService>(std::move(settings), channels_);
    }
    return std::nullopt;
}

}  // namespace platform
