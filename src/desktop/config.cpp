#include "desktop/config.hpp"

#include <stdexcept>

// The icon's pixels live in the page's asset table, which only the window's programs link; the
// headless tools and benchmarks, the font-preview tool among them (it helps to make that table),
// link the core without it and get no icon.
extern "C" const unsigned char varnok_window_icon_rgba[] __attribute__((weak));

namespace desktop {
namespace {

// The development server is given as text and parsed, so that a typo fails the build of the context.
bool looks_like_http_url(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return false;
    std::string scheme = url.substr(0, scheme_end);
    return (scheme == "http" || scheme == "https") && url.size() > scheme_end + 3;
}

}  // namespace

std::string content_security_policy() {
    const char* directives[] = {
        "default-src 'self'",
        "script-src 'self' 'wasm-unsafe-eval'",
        "style-src 'self' 'unsafe-inline'",
        "font-src 'self'",
        "img-src 'self' data: blob:",
        // The invoke bridge answers on its own scheme only; no plain-HTTP bridge origin exists here.
        // The page fetches its own assets too (the emoji pictures it hands to the Maker).
        "connect-src 'self' http://127.0.0.1:4318 https: varnok-ipc://localhost",
        "object-src 'none'",
        "base-uri 'self'",
        "frame-src http://127.0.0.1:4318 https:",
    };
    std::string out;
    for (const char* d : directives) {
        if (!out.empty()) out += "; ";
        out += d;
    }
    return out;
}

const WindowEntry* BuiltInConfig::window(const std::string& label) const {
    for (const WindowEntry& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

std::optional<common::OrderedJson> BuiltInConfig::plugin_settings(const std::string& facility) const {
    if (!plugins.contains(facility)) return std::nullopt;
    return plugins.at(facility);
}

BuiltInConfig built_in_config() {
    BuiltInConfig c;
    c.product_name = kProductName;
    c.version = kVersion;
    c.identifier = kIdentifier;

    WindowEntry main;
    main.label = kMainLabel;
    main.create_at_start = false;
    main.page = "index.html";
    main.title = kProductName;
    main.width = 1366;
    main.height = 850;
    main.min_width = 800;
    main.min_height = 600;
    c.windows.push_back(main);

    c.content_security_policy = content_security_policy();
    c.frontend_dist = "../dist";
    c.dev_url = "http://localhost:1420/";
    if (!looks_like_http_url(c.dev_url)) throw std::logic_error("development server address is not a URL");
    c.bundle_icons = {"icons/icon.png", "icons/icon.ico", "icons/icon.icns"};

    common::OrderedJson updater = common::OrderedJson::object();
    updater["endpoints"] = common::OrderedJson::array({kUpdaterEndpoint});
    updater["pubkey"] = kUpdaterPubkey;
    updater["requireSignedVersion"] = true;
    updater["windows"] = common::OrderedJson{{"installMode", "passive"}};
    c.plugins = common::OrderedJson::object();
    c.plugins["updater"] = updater;
    return c;
}

PackageInfo package_info() {
    PackageInfo p;
    p.name = kProductName;
    auto v = parse_semver(kVersion);
    if (!v) throw std::logic_error("built-in version is not a semantic version");
    p.version = *v;
    p.authors = "brenvik";
    p.description = "Varnok — thiết kế và sản xuất 3D";
    p.package_name = "korvane-studio";
    return p;
}

WindowIcon default_window_icon() {
    if (varnok_window_icon_rgba == nullptr) return WindowIcon{0, 0, nullptr, 0};
    return WindowIcon{512, 512, varnok_window_icon_rgba, 512u * 512u * 4u};
}

}  // namespace desktop
