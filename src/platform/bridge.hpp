#pragma once
// The invoke bridge on WebKitGTK: the page POSTs to varnok-ipc://localhost/<command>.
#include "desktop/ipc_router.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace platform {

// Label of a web view created by the shell ("main", "puter-auth-…"); empty for unknown views.
using LabelOf = std::function<std::string(WebKitWebView*)>;

// Takes only POST. The body is JSON when the content type says so (a body that does not parse is
// handed on as malformed, for the argument reader to name), else raw bytes; header names are
// lower-cased. Every call then goes through `router`: grant check, facilities or command gate.
// Replies carry "x-varnok-result": "json", "bytes" or "error" (the body is the rejection's JSON).
void register_ipc_scheme(WebKitWebContext* context, const desktop::IpcRouter* router, LabelOf label_of);

}  // namespace platform
