#pragma once
// Every call from a page, whichever door it takes: the grant check first, then either the
// facility operations or the command gate. The desktop bridge and the headless runner both
// hand their calls here, so they answer alike.
#include "desktop/command.hpp"
#include "desktop/facility.hpp"
#include "desktop/permissions.hpp"

namespace desktop {

class IpcRouter {
public:
    IpcRouter(const permissions::GrantTable& grants, const FacilityOps& facilities, CommandHandler& gate)
        : grants_(grants), facilities_(facilities), gate_(gate) {}

    // Settles the call's responder, now for refusals and main-thread work, later for tasks.
    void route(CommandCall call) const;

private:
    const permissions::GrantTable& grants_;
    const FacilityOps& facilities_;
    CommandHandler& gate_;
};

}  // namespace desktop
