#pragma once
#include "desktop/startup.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace platform {

// Serves the embedded page under varnok://localhost/, `policy` sent with every HTML document
// (the built-in one, naming the port of the local service; read when each document is served).
void register_asset_scheme(WebKitWebContext* context, const desktop::ApplicationContext* app,
                           const std::string* policy);

}  // namespace platform
