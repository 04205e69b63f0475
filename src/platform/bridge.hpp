#pragma once
// The invoke bridge on WebKitGTK: the page POSTs to varnok-ipc://localhost/<command>.
#include "desktop/command.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace platform {

// Label of a web view created by the shell ("main", "puter-auth-…"); empty for unknown views.
using LabelOf = std::function<std::string(WebKitWebView*)>;

void register_ipc_scheme(WebKitWebContext* context, desktop::CommandHandler* handler, LabelOf label_of);

}  // namespace platform
