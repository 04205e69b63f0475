/*
 * Checks the grant first, so a refused call reaches neither the facilities nor the gate.
 */
#include "desktop/ipc_router.hpp"

namespace desktop {

void IpcRouter::route(CommandCall call) const {
    auto decision = permissions::check(grants_, call.name, call.webview_label, call.origin);
    if (auto* refused = std::get_if<permissions::Refused>(&decision)) return call.responder->reject(refused->text);
    if (std::get<permissions::Door>(decision) == permissions::Door::Facility) return facilities_.handle(call);
    // The call is moved away below, so what a not-found answer needs is copied first.
    auto responder = call.responder;
    std::string name = call.name;
    if (!gate_.handle(std::move(call))) responder->reject(command_not_found(name));
}

}  // namespace desktop
