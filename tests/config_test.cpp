/*
 * Pins the values built into the desktop program: identity, window, content security policy and
 * updater settings, together with the version parser and the application context made from them.
 * The tests ask for a fresh configuration or context and share no state, so they can run in any
 * order. Most expectations are exact, which means that a deliberate change of a built-in value has
 * to be made here as well. The updater key is unpacked layer by layer, from Base64 text to a
 * two-line file to the key record.
 */
#include "desktop/config.hpp"
#include "desktop/startup.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace {

TEST(BuiltInConfig, IdentityAndPackageInformation) {
    desktop::BuiltInConfig c = desktop::built_in_config();
    EXPECT_EQ(c.product_name, "Varnok");
    EXPECT_EQ(c.version, "0.1.3");
    EXPECT_EQ(c.identifier, "vn.korvane.studio");
    EXPECT_EQ(c.frontend_dist, "../dist");
    EXPECT_EQ(c.dev_url, "http://localhost:1420/");
    // Vectors compare element by element, so the order of the icons counts as well as their names.
    EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/icon.png", "icons/icon.ico", "icons/icon.icns"}));

    desktop::PackageInfo p = desktop::package_info();
    EXPECT_EQ(p.name, "Varnok");
    // The version is held as text in the configuration and as three numbers in the package
    // information. Both must move together; text() puts the numbers back into the same 0.1.3.
    EXPECT_EQ(p.version.major, 0u);
    EXPECT_EQ(p.version.minor, 1u);
    EXPECT_EQ(p.version.patch, 3u);
    EXPECT_TRUE(p.version.pre.empty());
    EXPECT_EQ(p.version.text(), "0.1.3");
    EXPECT_EQ(p.authors, "brenvik");
    EXPECT_EQ(p.description, "Varnok — thiết kế và sản xuất 3D");
    EXPECT_EQ(p.package_name, "korvane-studio");
}

TEST(BuiltInConfig, TheOneMainWindow) {
    desktop::BuiltInConfig c = desktop::built_in_config();
    ASSERT_EQ(c.windows.size(), 1u);
    const desktop::WindowEntry* w = c.window("main");
    ASSERT_NE(w, nullptr);
    // Labels are matched with case, and an unknown one gives a null pointer rather than some
    // default window.
    EXPECT_EQ(c.window("Main"), nullptr);
    // The window is described here but not opened by the configuration itself; whoever starts the
    // program has to create it.
    EXPECT_FALSE(w->create_at_start);
    EXPECT_EQ(w->page, "index.html");
    EXPECT_EQ(w->title, "Varnok");
    EXPECT_EQ(std::make_pair(w->width, w->height), std::make_pair(1366, 850));
    EXPECT_EQ(std::make_pair(w->min_width, w->min_height), std::make_pair(800, 600));
    EXPECT_TRUE(w->resizable && w->maximizable && w->minimizable && w->closable && w->decorations && w->visible);
    EXPECT_FALSE(w->fullscreen || w->maximized || w->transparent || w->always_on_top || w->zoom_hotkeys || w->devtools);
    EXPECT_TRUE(w->drag_drop);
}

TEST(BuiltInConfig, ContentSecurityPolicyHasNineDirectivesInOrder) {
    // The literals join into one string, so the order of the directives, the single spaces and the
    // missing final semicolon are all part of the comparison.
    EXPECT_EQ(desktop::content_security_policy(),
              "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
              "font-src 'self'; img-src 'self' data: blob:; "
              "connect-src 'self' http://127.0.0.1:4318 https: varnok-ipc://localhost; object-src 'none'; "
              "base-uri 'self'; frame-src http://127.0.0.1:4318 https:");
    // The policy can be had in two ways, and both must give the same text.
    EXPECT_EQ(desktop::built_in_config().content_security_policy, desktop::content_security_policy());
}

TEST(BuiltInConfig, UpdaterSettingsAndNoOthers) {
    desktop::BuiltInConfig c = desktop::built_in_config();
    auto updater = c.plugin_settings("updater");
    ASSERT_TRUE(updater);
    std::vector<std::string> keys;
    for (auto it = updater->begin(); it != updater->end(); ++it) keys.push_back(it.key());
    // Comparing the whole key list makes an added setting fail here too, not just a missing one.
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion", "windows"}));
    ASSERT_EQ((*updater)["endpoints"].size(), 1u);
    std::string endpoint = (*updater)["endpoints"][0];
    EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
    EXPECT_NE(endpoint.find("/brv-3d-releases/latest-macos.json"), std::string::npos);
    EXPECT_EQ((*updater)["requireSignedVersion"], true);
    EXPECT_EQ((*updater)["windows"], common::OrderedJson({{"installMode", "passive"}}));
    // Names without settings, a different capital and the empty name get no value, so a caller can
    // tell them from a plugin with empty settings.
    for (const char* other : {"dialog", "process", "Updater", ""}) EXPECT_FALSE(c.plugin_settings(other)) << other;
}

// The key is Base64 without padding of a two-line minisign public-key file.
TEST(BuiltInConfig, UpdaterPublicKeyIsAMinisignKeyFile) {
    // The configuration is a temporary that ends with this statement, so the key is copied into a
    // string of its own.
    std::string pubkey = desktop::built_in_config().plugin_settings("updater")->at("pubkey");
    // 152 Base64 characters are 38 groups of four, and 38 times three gives the 114 bytes expected
    // below.
    ASSERT_EQ(pubkey.size(), 152u);
    unsigned char file[200];
    size_t len = 0;
    // No characters are listed to be ignored and no end pointer is given, so the call fails unless
    // the whole text decodes.
    ASSERT_EQ(sodium_base642bin(file, sizeof file, pubkey.data(), pubkey.size(), nullptr, &len, nullptr,
                                sodium_base64_VARIANT_ORIGINAL_NO_PADDING),
              0);
    ASSERT_EQ(len, 114u);
    std::string text(reinterpret_cast<char*>(file), len);
    auto nl = text.find('\n');
    // The file is 56 characters, a newline, 56 more and a last newline: 56 + 1 + 56 + 1 = 114. The
    // record therefore starts at index 57.
    ASSERT_EQ(nl, 56u);
    EXPECT_EQ(text.back(), '\n');
    std::string comment = text.substr(0, nl), record = text.substr(nl + 1, 56);
    EXPECT_EQ(comment.rfind("untrusted comment: minisign public key: ", 0), 0u);
    unsigned char key[64];
    ASSERT_EQ(sodium_base642bin(key, sizeof key, record.data(), record.size(), nullptr, &len, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    // 56 characters decode to 42 bytes, which in a minisign key are two letters for the algorithm,
    // an eight-byte key number and a 32-byte Ed25519 key.
    ASSERT_EQ(len, 42u);
    EXPECT_EQ(key[0], 'E');
    EXPECT_EQ(key[1], 'd');
}

TEST(BuiltInConfig, SemanticVersionParsing) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"0.1.3", true},  {"1.2.3-beta.1+7", true}, {"01.2.3", false}, {"1.2", false},
                 {"1.2.3.4", false}, {"1.2.x", false},        {"1.2.3-", false}, {"", false},
                 {"1.2.3-rc.01", false}, {"1.2.3+007", true}, {"1.2.3-a..b", false}, {"1.2.3-a b", false},
                 {"1.2.3+", false}, {"1.2.3-x-y.0", true}};
    for (const Case& c : cases) {
        auto v = desktop::parse_semver(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v) {
            // A parsed version must give back its exact text, pre-release and build parts
            // included. Leading zeros are refused in the numbers and in numeric pre-release parts
            // such as rc.01, but allowed in build data such as +007.
            EXPECT_EQ(v->text(), c.text);
        }
    }
}

TEST(ApplicationContext, CarriesConfigurationIconAndAssets) {
    desktop::PageAssetSet assets;
    assets.script_hashes = {"'sha256-x'"};
    desktop::ApplicationContext ctx = desktop::build_application_context(std::move(assets));
    EXPECT_EQ(ctx.config.identifier, "vn.korvane.studio");
    EXPECT_FALSE(ctx.app_icon.has_value());
    EXPECT_EQ(ctx.default_window_icon.width, 512);
    EXPECT_EQ(ctx.default_window_icon.height, 512);
    // 512 by 512 pixels at four bytes each make 1,048,576 bytes.
    EXPECT_EQ(ctx.default_window_icon.size, 1'048'576u);
    ASSERT_NE(ctx.default_window_icon.rgba, nullptr);
    EXPECT_EQ(ctx.default_window_icon.rgba[3], 0);  // the logo's rounded corner is transparent
    // The pixel in row 256, column 256 starts at byte (256 * 512 + 256) * 4 = 525,312, and its
    // fourth byte is the opacity, 255 for fully opaque.
    EXPECT_EQ(ctx.default_window_icon.rgba[(256 * 512 + 256) * 4 + 3], 255);
    EXPECT_EQ(ctx.assets.script_hashes, std::vector<std::string>{"'sha256-x'"});
}

}  // namespace
