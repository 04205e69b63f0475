#include "platform/facilities.hpp"

namespace platform {

std::optional<std::string> Facilities::initialise(const desktop::BuiltInConfig& config) {
    for (const std::string& name : names_) {
        if (name != "updater") continue;
        auto settings = config.plugin_settings("updater");
        if (!settings || !settings->contains("endpoints") || !(*settings)["endpoints"].is_array() ||
            (*settings)["endpoints"].empty() || !settings->contains("pubkey"))
            return std::string("the updater has no endpoint or public key");
    }
    return std::nullopt;
}

}  // namespace platform
