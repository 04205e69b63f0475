#pragma once
// The updater's three steps, without threads of their own: check the release channel, download
// and verify the package of an offered release, install it. The facility (service.hpp) runs them
// on the blocking pool for the page.
#include "common/json.hpp"
#include "desktop/updater/manifest.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace desktop::updater {

struct UpdaterSettings {
    std::string endpoint;                 // the release manifest; must be HTTPS
    std::string pubkey;                   // Base64 of a minisign public-key file
    bool require_signed_version = true;
    std::string current_version = kVersion;
    std::string platform = kPlatformKey;
    std::filesystem::path executable;     // what an install replaces
    std::string ca_file;                  // trusted certificates; empty: the system's store
    long stall_seconds = 30;              // a download with no byte for this long fails
};

inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxPackageBytes = 512u * 1024 * 1024;
inline constexpr long kDefaultCheckTimeoutMs = 30000;

// The built-in "updater" settings object; the error names what is missing.
std::variant<UpdaterSettings, std::string> settings_from_config(const common::OrderedJson& plugin);

// Only under the application's test switch: the release channel of a test run, its certificate
// authority and its public key, from VARNOK_UPDATER_ENDPOINT, VARNOK_UPDATER_CA and
// VARNOK_UPDATER_PUBKEY. Never read in normal use.
void apply_test_overrides(UpdaterSettings& settings, const std::function<const char*(const char*)>& env);

struct Failure {
    std::string reason;
};

// An offered release: newer than the running version, with a package for this platform.
struct Offer {
    Release release;
    PlatformEntry entry;
};

// None when the channel answers 204 or its release is not newer than the running version.
std::variant<std::optional<Offer>, Failure> check(const UpdaterSettings& settings, long timeout_ms);

struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> total)> started;
    std::function<void(std::size_t chunk)> chunk;
    std::function<void()> finished;  // every byte is in; verification follows
};

// The package's bytes, only once their signature holds against the configured key and (when the
// settings require it) its trusted comment names the offered version.
std::variant<std::string, Failure> download(const UpdaterSettings& settings, const Offer& offer,
                                            const DownloadEvents& events);

// Checks the signature of `package` against `offer`; download() calls it, tests call it alone.
std::optional<Failure> verify_package(const UpdaterSettings& settings, const Offer& offer, std::string_view package);

// Puts the verified package in place of the executable.
std::optional<Failure> install(const UpdaterSettings& settings, std::string_view package);

}  // namespace desktop::updater
