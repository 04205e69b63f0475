#include "desktop/facility.hpp"

#include "desktop/config.hpp"
#include "desktop/permissions.hpp"

namespace desktop {

void FacilityOps::handle(const CommandCall& call) const {
    Responder& out = *call.responder;
    const std::string& op = call.name;
    if (op == "plugin:app|version") return out.resolve(kVersion);
    if (op == "plugin:process|restart") {
        if (!hooks_.restart) return out.reject(op + " is not available without the desktop shell");
        if (auto error = hooks_.restart()) return out.reject(*error);
        return out.resolve(nullptr);
    }
    // No facility hands the page a resource handle yet, so there is nothing to release.
    if (op == "plugin:resources|close") return out.resolve(nullptr);
    if (op == "plugin:updater|check" || op == "plugin:updater|download" || op == "plugin:updater|install" ||
        op == "plugin:updater|download_and_install")
        return out.reject(kUpdaterMissing);
    out.reject(permissions::does_not_exist(op));
}

}  // namespace desktop
