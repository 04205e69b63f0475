#include "desktop/config.hpp"

// Semantic versions live apart from the configuration's constants, so that the updater can use
// them without pulling the embedded window icon into every program that links the core.
#include <cctype>
#include <charconv>

namespace desktop {
namespace {

bool parse_number(const std::string& s, std::uint64_t& out) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; in a pre-release a numeric identifier has
// no leading zero.
bool valid_identifiers(const std::string& s, bool pre_release) {
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find('.', start);
        std::string id = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (id.empty()) return false;
        bool numeric = true;
        for (unsigned char c : id) {
            if (!std::isalnum(c) && c != '-') return false;
            if (!std::isdigit(c)) numeric = false;
        }
        if (pre_release && numeric && id.size() > 1 && id[0] == '0') return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

std::string SemVer::text() const {
    std::string t = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) t += "-" + pre;
    if (!build.empty()) t += "+" + build;
    return t;
}

std::optional<SemVer> parse_semver(const std::string& text) {
    SemVer v;
    std::string core = text;
    if (auto plus = core.find('+'); plus != std::string::npos) {
        v.build = core.substr(plus + 1);
        core.resize(plus);
        if (!valid_identifiers(v.build, false)) return std::nullopt;
    }
    if (auto dash = core.find('-'); dash != std::string::npos) {
        v.pre = core.substr(dash + 1);
        core.resize(dash);
        if (!valid_identifiers(v.pre, true)) return std::nullopt;
    }
    auto d1 = core.find('.');
    auto d2 = d1 == std::string::npos ? d1 : core.find('.', d1 + 1);
    if (d2 == std::string::npos || core.find('.', d2 + 1) != std::string::npos) return std::nullopt;
    if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
        !parse_number(core.substr(d2 + 1), v.patch))
        return std::nullopt;
    return v;
}

}  // namespace desktop
