/*
 * Reads the updater's settings, asks the release channel for a newer release, fetches and verifies
 * its package and hands the bytes to the installer. check() produces the Offer that download()
 * needs, and download() passes what it fetched through verify_package() before returning it.
 * Nothing is remembered between the calls; the caller carries the Offer and the bytes. install()
 * gets no Offer to check against, so it must be given only bytes that download() returned.
 */
#include "desktop/updater/updater.hpp"

#include "desktop/updater/http.hpp"
#include "desktop/updater/install.hpp"
#include "desktop/updater/minisign.hpp"
#include "desktop/updater/version.hpp"

#include <algorithm>

namespace desktop::updater {

std::variant<UpdaterSettings, std::string> settings_from_config(const common::OrderedJson& plugin) {
    UpdaterSettings s;
    auto endpoints = plugin.find("endpoints");
    // The tests run in this order because the first element may be read only once the value is
    // known to be a non-empty array. Further endpoints are ignored.
    if (endpoints == plugin.end() || !endpoints->is_array() || endpoints->empty() || !(*endpoints)[0].is_string())
        return std::string("the updater has no endpoint");
    s.endpoint = (*endpoints)[0].get<std::string>();
    auto pubkey = plugin.find("pubkey");
    if (pubkey == plugin.end() || !pubkey->is_string()) return std::string("the updater has no public key");
    s.pubkey = pubkey->get<std::string>();
    // The parsed key is thrown away: the test makes a bad key fail here, not after a whole package
    // has been fetched. verify_package() parses the kept text again.
    if (!minisign::parse_configured_key(s.pubkey)) return std::string("the updater's public key is unusable");
    auto require = plugin.find("requireSignedVersion");
    // Only an explicit false turns the rule off; a missing entry or a value of another type, such
    // as the string "false", leaves it on.
    s.require_signed_version = require == plugin.end() || !require->is_boolean() || require->get<bool>();
    return s;
}

void apply_test_overrides(UpdaterSettings& settings, const std::function<const char*(const char*)>& env) {
    // An unset or empty variable leaves its setting alone. The new values are not examined here:
    // check() refuses an endpoint without HTTPS, and verify_package() a key that cannot be parsed.
    if (const char* v = env("VARNOK_UPDATER_ENDPOINT"); v && *v) settings.endpoint = v;
    if (const char* v = env("VARNOK_UPDATER_CA"); v && *v) settings.ca_file = v;
    if (const char* v = env("VARNOK_UPDATER_PUBKEY"); v && *v) settings.pubkey = v;
}

std::variant<std::optional<Offer>, Failure> check(const UpdaterSettings& settings, long timeout_ms) {
    if (settings.endpoint.rfind("https://", 0) != 0) return Failure{"the update endpoint is not HTTPS"};
    auto running = parse_release_version(settings.current_version);
    if (!running) return Failure{"the running version is not a semantic version"};

    HttpOptions options;
    options.timeout_ms = timeout_ms;
    // Connecting may not outlast the whole check: with a time-out of 1 ms the connection gets 1 ms
    // at most.
    options.connect_timeout_ms = std::min(timeout_ms, options.connect_timeout_ms);
    options.stall_seconds = 0;  // the time-out bounds the whole check
    options.max_bytes = kMaxManifestBytes;
    options.ca_file = settings.ca_file;
    auto got = https_get(settings.endpoint, options);
    if (auto* error = std::get_if<HttpError>(&got)) return Failure{"the release channel cannot be reached: " + error->reason};
    const HttpResponse& response = std::get<HttpResponse>(got);
    // 204 lies inside the range accepted below but brings no manifest to parse, so it is answered
    // first.
    if (response.status == 204) return std::optional<Offer>();
    if (response.status < 200 || response.status > 299)
        return Failure{"the release channel answered " + std::to_string(response.status)};

    auto parsed = parse_manifest(response.body);
    if (auto* error = std::get_if<ManifestError>(&parsed)) return Failure{error->reason};
    Release& release = std::get<Release>(parsed);
    // Compared before the platform is looked up, so a release that is not newer gives no offer
    // rather than an error when it lacks a package for this platform.
    if (compare_precedence(release.parsed, *running) <= 0) return std::optional<Offer>();
    auto entry = platform_entry(release, settings.platform);
    if (auto* error = std::get_if<ManifestError>(&entry)) return Failure{error->reason};
    return std::optional<Offer>(Offer{std::move(release), std::get<PlatformEntry>(entry)});
}

std::optional<Failure> verify_package(const UpdaterSettings& settings, const Offer& offer, std::string_view package) {
    auto key = minisign::parse_configured_key(settings.pubkey);
    if (!key) return Failure{"the configured public key is unusable"};
    auto verdict = minisign::verify(*key, package, offer.entry.signature);
    if (auto* refused = std::get_if<minisign::Refused>(&verdict)) return Failure{refused->reason};
    const std::string& comment = std::get<minisign::Verified>(verdict).trusted_comment;
    // A good signature tells who signed the bytes, not which release they belong to. With the rule
    // on, a genuine package signed as 1.0.0 but listed in the manifest as 1.2.0 is refused here.
    if (settings.require_signed_version && !trusted_comment_names_version(comment, offer.release.version))
        return Failure{"the signature does not name version " + offer.release.version};
    return std::nullopt;
}

std::variant<std::string, Failure> download(const UpdaterSettings& settings, const Offer& offer,
                                            const DownloadEvents& events) {
    HttpOptions options;
    options.stall_seconds = settings.stall_seconds;
    options.max_bytes = kMaxPackageBytes;
    options.ca_file = settings.ca_file;
    HttpSink sink{events.started, events.chunk};
    auto got = https_get(offer.entry.url, options, sink);
    if (auto* error = std::get_if<HttpError>(&got)) return Failure{"the package cannot be downloaded: " + error->reason};
    HttpResponse& response = std::get<HttpResponse>(got);
    if (response.status < 200 || response.status > 299)
        return Failure{"the package server answered " + std::to_string(response.status)};
    // Sent before the verification, so a listener that has seen the end of the transfer may still
    // get a failure.
    if (events.finished) events.finished();
    if (auto failed = verify_package(settings, offer, response.body)) return *failed;
    // `response` is a reference into `got`, so without the explicit move the package, up to 512
    // MiB, would be copied.
    return std::move(response.body);
}

std::optional<Failure> install(const UpdaterSettings& settings, std::string_view package) {
    if (auto error = install_executable(settings.executable, package)) return Failure{*error};
    return std::nullopt;
}

}  // namespace desktop::updater
