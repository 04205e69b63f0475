#pragma once
#include "desktop/startup.hpp"

#include <webkit2/webkit2.h>

namespace platform {

// Serves the embedded page under varnok://localhost/, the policy sent with every HTML document.
void register_asset_scheme(WebKitWebContext* context, const desktop::ApplicationContext* app);

}  // namespace platform
