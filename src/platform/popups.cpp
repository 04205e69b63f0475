/*
 * Opens the popup windows that the main view asks for and keeps them on addresses that
 * `puter::popup_allowed` accepts. `on_create` checks the requested address, builds a view in a
 * window of its own and registers it under a fresh label. The window stays hidden until WebKit
 * reports it ready, when `on_popup_ready` applies the requested geometry and shows it; the page's
 * close signal destroys it.
 */
#include "platform/popups.hpp"

#include "desktop/puter.hpp"

#include <gtk/gtk.h>
#include <sodium.h>

#include <cstdio>

namespace platform {
namespace {

// Belongs to the "create" signal connection, which deletes it when the handler goes away.
struct HandlerData {
    RegisterView register_view;
};

// Every navigation of a popup must stay on the sign-in service; a refused one is cancelled and
// the popup keeps its page.
gboolean on_popup_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    // FALSE leaves the decision to WebKit's default handling, TRUE means it was settled here.
    // Responses leave early because they carry no navigation action, which the cast below relies
    // on.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);  // popups open no windows of their own
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!puter::popup_allowed(uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_popup_ready(WebKitWebView* view, gpointer window_ptr) {
    GtkWindow* window = GTK_WINDOW(window_ptr);
    WebKitWindowProperties* props = webkit_web_view_get_window_properties(view);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(props, &geometry);
    // WebKit reports an absent position or size as zero.
    if (geometry.x != 0 || geometry.y != 0) gtk_window_move(window, geometry.x, geometry.y);
    // Both sizes are needed: a popup that asks for a width of 400 and no height keeps the default
    // size.
    if (geometry.width > 0 && geometry.height > 0) gtk_window_resize(window, geometry.width, geometry.height);
    gtk_widget_show_all(GTK_WIDGET(window));
}

void on_popup_close(WebKitWebView*, gpointer window_ptr) { gtk_widget_destroy(GTK_WIDGET(window_ptr)); }

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer user_data) {
    auto* data = static_cast<HandlerData*>(user_data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Returning null tells WebKit that no window was opened. A missing address is tested as an
    // empty string.
    if (!puter::popup_allowed(uri ? uri : "")) return nullptr;

    // Related to the opener: the popup gets the configuration that came with the request.
    GtkWidget* view = webkit_web_view_new_with_related_view(opener);
    if (!view) return nullptr;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), puter::kPopupTitle);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_popup_decide_policy), nullptr);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_popup_ready), window);
    g_signal_connect(view, "close", G_CALLBACK(on_popup_close), window);
    // Runs before the view is returned, and so before WebKit loads the requested page into it.
    data->register_view(WEBKIT_WEB_VIEW(view), new_popup_label());
    return view;
}

}  // namespace

std::string new_popup_label() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // These two lines set the version and variant bits of a random (version 4) UUID. A byte 0xab
    // at index 6 becomes 0x0b, then 0x4b, so the third group starts with 4; 0xff at index 8
    // becomes 0x3f, then 0xbf, so the fourth starts with 8, 9, a or b.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    // Room for 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                  b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return std::string(puter::kPopupLabelPrefix) + text;
}

void install_new_window_handler(WebKitWebView* main_view, RegisterView register_view) {
    auto* data = new HandlerData{std::move(register_view)};
    g_signal_connect_data(main_view, "create", G_CALLBACK(on_create), data,
                          [](gpointer d, GClosure*) { delete static_cast<HandlerData*>(d); }, GConnectFlags(0));
}

}  // namespace platform
