/*
 * Reads the release manifest in two stages. The first parses the JSON strictly, checks version and
 * texts, and keeps the whole document in the Release. The second looks up one platform in that
 * kept document and returns its package address and signature. Each failed check ends the stage
 * with a reason in a ManifestError, so a broken entry for one platform does not spoil the manifest
 * for the others.
 */
#include "desktop/updater/manifest.hpp"

#include "desktop/updater/version.hpp"

namespace desktop::updater {
namespace {

// An optional text field: absent or null gives "", anything but a string is an error.
bool optional_text(const common::Json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    // The target is left as it was, so "" results only because the caller passes a freshly made
    // Release.
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::variant<Release, ManifestError> parse_manifest(std::string_view body) {
    auto parsed = common::parse_json_strict(body);
    if (!parsed.value) return ManifestError{"the release manifest is not JSON: " + parsed.error};
    const common::Json& doc = *parsed.value;
    if (!doc.is_object()) return ManifestError{"the release manifest is not a JSON object"};
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return ManifestError{"the release manifest has no version"};
    Release release;
    release.version = version->get<std::string>();
    // The version is parsed at once, so a Release that is returned always carries a usable parsed
    // form beside the original text.
    auto semver = parse_release_version(release.version);
    if (!semver) return ManifestError{"the release version is not a semantic version: " + release.version};
    release.parsed = *semver;
    if (!optional_text(doc, "notes", release.notes)) return ManifestError{"the release notes are not text"};
    if (!optional_text(doc, "pub_date", release.date)) return ManifestError{"the release date is not text"};
    // Only the presence of the object is checked here; its entries are examined in platform_entry.
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object())
        return ManifestError{"the release manifest has no platforms"};
    release.raw = doc;
    return release;
}

std::variant<PlatformEntry, ManifestError> platform_entry(const Release& release, std::string_view platform) {
    // at() throws when the key is missing. parse_manifest has checked that it exists, so a Release
    // filled in any other way must have "platforms" in raw as well.
    const common::Json& platforms = release.raw.at("platforms");
    auto entry = platforms.find(std::string(platform));
    if (entry == platforms.end()) return ManifestError{"the release has no package for " + std::string(platform)};
    if (!entry->is_object()) return ManifestError{"the platform entry is not an object"};
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    // Each comparison with end() stands before the type test, because the end iterator must not be
    // dereferenced.
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
        return ManifestError{"the platform entry needs a url and a signature"};
    PlatformEntry out{url->get<std::string>(), signature->get<std::string>()};
    if (out.url.rfind("https://", 0) != 0) return ManifestError{"the package address is not HTTPS"};
    return out;
}

}  // namespace desktop::updater
