#pragma once
// The configuration compiled into the program; nothing is read from a file.
#include "common/json.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

inline constexpr const char* kProductName = "Varnok";
inline constexpr const char* kVersion = "0.1.3";
inline constexpr const char* kIdentifier = "vn.korvane.studio";
inline constexpr const char* kMainLabel = "main";

// The shell's two schemes: the page is served from the first, the invoke bridge answers on the second.
inline constexpr const char* kAssetScheme = "varnok";
inline constexpr const char* kIpcScheme = "varnok-ipc";
inline constexpr const char* kAssetOrigin = "varnok://localhost";
inline constexpr const char* kIpcOrigin = "varnok-ipc://localhost";

struct WindowEntry {
    std::string label;
    bool create_at_start = false;  // start-up builds the window itself and attaches its handlers
    std::string page;
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool focus = true, visible = true, decorations = true, shadow = true, transparent = false;
    bool always_on_top = false, drag_drop = true, zoom_hotkeys = false, devtools = false;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
    std::string text() const;
};
std::optional<SemVer> parse_semver(const std::string& text);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct BuiltInConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowEntry> windows;
    std::string content_security_policy;
    std::string frontend_dist;
    std::string dev_url;
    std::vector<std::string> bundle_icons;
    common::OrderedJson plugins;  // facility name -> settings object; only "updater"

    const WindowEntry* window(const std::string& label) const;
    std::optional<common::OrderedJson> plugin_settings(const std::string& facility) const;
};

struct WindowIcon {
    int width = 0, height = 0;
    const unsigned char* rgba = nullptr;  // the program's constant data; never decoded
    std::size_t size = 0;
};

BuiltInConfig built_in_config();
PackageInfo package_info();
WindowIcon default_window_icon();

// The nine directives of the page's content-security policy, joined by "; ".
std::string content_security_policy();
// The minisign public key of the release channel: Base64 without padding of the key file's text.
inline constexpr const char* kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDVBRENBN0U5OEEwRUIyOUYKUldTZnNnNks2YWZjV3RrNStnaklMRllEcnR0TjM0ZWx1Ykg5VElQajU1aEpLSk9hWmZwNXBDS2sK";
inline constexpr const char* kUpdaterEndpoint = "https://releases.korvane.vn/brv-3d-releases/latest-macos.json";

}  // namespace desktop
