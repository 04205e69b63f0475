#pragma once
// The release manifest of the release channel:
//   {"version": "0.2.0", "notes": "…", "pub_date": "2025-01-31T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/varnok", "signature": "<minisign file>"}}}
// On this build a package is the new executable itself, signed as it is.
#include "common/json.hpp"
#include "desktop/config.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace desktop::updater {

// The key of this build inside `platforms`.
#if defined(__x86_64__)
inline constexpr const char* kPlatformKey = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kPlatformKey = "linux-aarch64";
#else
#error "no release platform key for this architecture"
#endif

struct Release {
    std::string version;  // as the manifest writes it
    SemVer parsed;
    std::string notes;    // empty when the manifest has none
    std::string date;     // `pub_date`, empty when absent
    common::Json raw;     // the whole manifest
};

struct PlatformEntry {
    std::string url;
    std::string signature;
};

struct ManifestError {
    std::string reason;
};

// The manifest's version and texts; the platforms are read only once an update is offered.
std::variant<Release, ManifestError> parse_manifest(std::string_view body);

// The entry of `platform`, whose address must be HTTPS.
std::variant<PlatformEntry, ManifestError> platform_entry(const Release& release, std::string_view platform);

}  // namespace desktop::updater
