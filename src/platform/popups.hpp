#pragma once
// The main web view's new-window handler: only sign-in popups of the sign-in service open.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace platform {

// Called with each popup's web view and label, so that the bridge can tell the caller apart.
using RegisterView = std::function<void(WebKitWebView*, const std::string&)>;

void install_new_window_handler(WebKitWebView* main_view, RegisterView register_view);

// "puter-auth-" and a fresh random version 4 UUID in canonical lower-case form.
std::string new_popup_label();

}  // namespace platform
