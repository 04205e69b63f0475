/*
 * Answers the shell's built-in operations by comparing the operation name with fixed strings. Each
 * branch either settles the responder itself or passes the call on to the updater or the progress
 * channels, which then have to settle it. The hooks may be missing, and each operation has its own
 * answer for that case. A name that matches nothing is rejected as not existing.
 */
#include "desktop/facility.hpp"

#include "desktop/args.hpp"
#include "desktop/config.hpp"
#include "desktop/permissions.hpp"
#include "desktop/progress_channels.hpp"
#include "desktop/updater/service.hpp"

namespace desktop {
namespace {

void fetch_channel(ProgressChannels* channels, const CommandCall& call) {
    std::string id;
    // These calls do not pass through the dispatcher, so a bad argument has to be caught and
    // turned into a rejection here.
    try {
        id = Args(call.name, call.args).required<std::string>("channel");
    } catch (const ArgsError& e) {
        return call.responder->reject(e.text);
    }
    // Nothing streams without channels: every name is closed.
    if (!channels)
        return call.responder->resolve(common::Json{{"closed", true}, {"events", common::Json::array()}});
    // The responder is handed over with the id; from here on the channels must settle it.
    channels->fetch(id, call.responder);
}

}  // namespace

void FacilityOps::handle(const CommandCall& call) const {
    Responder& out = *call.responder;
    const std::string& op = call.name;
    if (op == "plugin:app|version") return out.resolve(kVersion);
    if (op == "plugin:process|restart") {
        if (!hooks_.restart) return out.reject(op + " is not available without the desktop shell");
        // A returned text means the restart could not be arranged; an empty result resolves with
        // null.
        if (auto error = hooks_.restart()) return out.reject(*error);
        return out.resolve(nullptr);
    }
    if (op == permissions::kChannelFetch) return fetch_channel(hooks_.channels, call);
    // The update handles are the only resources the page holds.
    if (op == "plugin:resources|close") {
        // Without an updater the page cannot hold a handle, so closing one succeeds with nothing
        // to do, while the updater operations below are refused.
        if (!hooks_.updater) return out.resolve(nullptr);
        return hooks_.updater->release(call);
    }
    if (op == "plugin:updater|check" || op == "plugin:updater|download" || op == "plugin:updater|install" ||
        op == "plugin:updater|download_and_install") {
        if (!hooks_.updater) return out.reject(kUpdaterMissing);
        if (op == "plugin:updater|check") return hooks_.updater->check(call);
        if (op == "plugin:updater|download") return hooks_.updater->download(call);
        if (op == "plugin:updater|install") return hooks_.updater->install(call);
        return hooks_.updater->download_and_install(call);
    }
    out.reject(permissions::does_not_exist(op));
}

}  // namespace desktop
