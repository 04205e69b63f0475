/*
 * Orders release versions and matches the version in a signed comment with that of a release.
 * parse_release_version() strips the prefix and leaves the grammar to parse_semver(). The ordering
 * stops at the first part that differs, while the comment match wants all parts equal, so two
 * versions may rank the same and still not match.
 */
#include "desktop/updater/version.hpp"

#include <cstddef>
#include <vector>

namespace desktop::updater {
namespace {

// Gives at least one part, and keeps empty ones: "a..b" becomes "a", "" and "b", and an empty text
// becomes a single empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Numeric identifiers compare as numbers and rank below alphanumeric ones; those compare in ASCII.
int compare_identifier(std::string_view a, std::string_view b) {
    bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        // The longer run of digits is the larger number, so 9 ranks below 10 without a conversion
        // that could overflow; at equal length the text order is the numeric order.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (na != nb) return na ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

int compare_number(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a == b ? 0 : 1); }

}  // namespace

std::string_view without_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

std::optional<SemVer> parse_release_version(std::string_view text) {
    return parse_semver(std::string(without_v(text)));
}

int compare_precedence(const SemVer& a, const SemVer& b) {
    if (int c = compare_number(a.major, b.major)) return c;
    if (int c = compare_number(a.minor, b.minor)) return c;
    if (int c = compare_number(a.patch, b.patch)) return c;
    // An empty pre-release part marks the finished release, which ranks higher: 1.2.0 is above
    // 1.2.0-rc.1.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    auto pa = split(a.pre, '.'), pb = split(b.pre, '.');
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
        if (int c = compare_identifier(pa[i], pb[i])) return c;
    // All shared identifiers are equal at this point, so the longer list wins: "alpha" ranks below
    // "alpha.1".
    return compare_number(pa.size(), pb.size());
}

bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view release_version) {
    constexpr std::string_view kField = "version:";
    for (std::string_view field : split(trusted_comment, '\t')) {
        if (field.substr(0, kField.size()) != kField) continue;
        std::string_view signed_version = field.substr(kField.size());
        auto a = parse_release_version(signed_version);
        auto b = parse_release_version(release_version);
        if (!a || !b) return signed_version == release_version;
        // compare_precedence() would not do here, since it takes 1.2.0+a and 1.2.0+b as equal.
        return a->major == b->major && a->minor == b->minor && a->patch == b->patch && a->pre == b->pre &&
               a->build == b->build;
    }
    return false;
}

}  // namespace desktop::updater
