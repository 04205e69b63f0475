/*
 * Decides whether a call from a window and origin may go on, and through which door. The constant
 * list is expanded once into a table keyed by full operation name, and check() consults it for
 * facility operations; other names depend on the origin alone. Refusals carry a text naming the
 * operation.
 */
#include "desktop/permissions.hpp"

#include "desktop/config.hpp"

#include <utility>

namespace desktop::permissions {
namespace {

// The default sets of the nine built-in facilities, the process facility's restart and the
// updater's default set. Nothing here is a dialog, an exit, or a setter of a window or web view
// (apart from the two internal toggles).
struct FacilityGrants {
    const char* facility;
    std::vector<const char*> operations;
};

// Adding an operation here grants it to the main window on local pages; one left out is refused by
// check(), apart from the channel fetch.
const FacilityGrants kGranted[] = {
    {"app", {"name", "version", "identifier", "bundle_type", "framework_version", "supports_multiple_windows",
             "register_listener", "remove_listener"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_rgba", "from_bytes", "from_path", "rgba", "size"}},
    {"menu", {"new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
              "popup", "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked",
              "set_accelerator", "set_icon", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu",
              "set_as_windows_menu"}},
    {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
              "is_absolute"}},
    {"resources", {"close"}},
    {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window", {"get_all_windows", "inner_position", "outer_position", "inner_size", "outer_size", "scale_factor",
                "title", "theme", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
                "is_always_on_top", "current_monitor", "primary_monitor", "monitor_from_point",
                "available_monitors", "cursor_position", "activity_name", "scene_identifier",
                "internal_toggle_maximize"}},
    {"process", {"restart"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

}  // namespace

// The map's transparent comparison lets a string_view be looked up without building a string. The
// pointer leads into the table and is valid only as long as the table lives; null means no grant.
const Grant* GrantTable::find(std::string_view operation) const {
    auto it = grants_.find(operation);
    return it == grants_.end() ? nullptr : &it->second;
}

GrantTable built_in_grants() {
    GrantTable::Entries grants;
    // Facility "app" and operation "version" give the key "plugin:app|version". A name listed
    // twice would keep its first grant.
    for (const auto& [facility, operations] : kGranted)
        for (const char* op : operations)
            grants.emplace(std::string(kFacilityPrefix) + facility + "|" + op, Grant{true, {kMainLabel}});
    return GrantTable(std::move(grants));
}

// Only the prefix counts: "plugin:x" without a "|" is still treated as a facility operation, and
// so needs a grant.
bool is_facility_operation(std::string_view name) { return name.substr(0, kFacilityPrefix.size()) == kFacilityPrefix; }

bool is_local_origin(std::string_view origin_or_url) {
    std::string_view origin = kAssetOrigin;
    if (origin_or_url.substr(0, origin.size()) != origin) return false;
    return origin_or_url.size() == origin.size() || origin_or_url[origin.size()] == '/';
}

std::string not_allowed(std::string_view name) {
    return std::string(name) + " not allowed on this window or origin";
}

std::string does_not_exist(std::string_view name) { return std::string(name) + " does not exist"; }

// Yields the door or a refusal. Passing the gate door means only that the origin was local; the
// window label is not looked at for own commands.
Decision check(const GrantTable& grants, std::string_view name, std::string_view window_label,
               std::string_view origin) {
    const bool local = is_local_origin(origin);
    if (!is_facility_operation(name)) {
        // No grant names an own command, so a remote page can call none of them.
        if (!local) return Refused{not_allowed(name)};
        return Door::Gate;
    }
    // Must come before the lookup, because the table holds no channel entry. Any window of a local
    // page may fetch; from a remote origin the call falls through, finds no grant and is refused.
    if (name == kChannelFetch && local) return Door::Facility;
    const Grant* grant = grants.find(name);
    // An unknown operation gets the same text as a forbidden one, so the caller cannot tell them
    // apart.
    if (!grant || (grant->local_origin_only && !local)) return Refused{not_allowed(name)};
    // An empty window list admits nobody, and labels must match in full.
    for (const std::string& window : grant->windows)
        if (window == window_label) return Door::Facility;
    return Refused{not_allowed(name)};
}

}  // namespace desktop::permissions

