/*
 * Decides whether the page may open a popup by reducing an address to its host the way a browser
 * would, then comparing that host with the sign-in domain. Parsing strips the address, checks the
 * scheme, cuts out the authority, sets credentials and port aside, and brings the host to
 * lower-case ASCII. Agreement with the browser is the point: the host tested here has to be the
 * host that gets loaded. Any early return leaves `ok` false, which the policy treats as a refusal.
 */
#include "desktop/puter.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>

namespace puter {
namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes once and keeps malformed escapes as they are: "%70uter" gives "puter", "%zz" stays, and
// "%2570" gives "%70", whose remaining "%" is later refused as a host character.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must lie inside the string, so a trailing "%" or "%4" is copied
        // literally.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Runs on the decoded, converted host, so a delimiter hidden as "%2F" is caught here although it
// did not end the authority earlier.
bool forbidden_domain_code_point(unsigned char c) {
    if (c <= 0x20 || c == 0x7f) return true;
    static const std::string_view forbidden = "#/:<>?@[\\]^|%";
    return forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// UTS #46 ToASCII with the options the URL rules use (no hyphen or DNS-length checks).
bool domain_to_ascii(const std::string& domain, std::string& out) {
    bool ascii = std::all_of(domain.begin(), domain.end(), [](unsigned char c) { return c < 0x80; });
    if (ascii) {
        std::string lower = domain;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        bool punycode = lower.rfind("xn--", 0) == 0 || lower.find(".xn--") != std::string::npos;
        // Plain ASCII names need only lower-casing. A label starting with "xn--" claims to be
        // encoded Unicode and must go through ICU to be verified.
        if (!punycode) {
            out = lower;
            return true;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) return false;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // ICU writes into a fixed buffer; a result too long for it sets a failing status and the name
    // is refused. A 10-byte domain gets 104 bytes.
    std::string buffer(domain.size() * 4 + 64, '\0');
    int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), buffer.data(),
                                       static_cast<int32_t>(buffer.size()), &info, &status);
    // Closed before the status is examined, so the failing path releases it too.
    uidna_close(idna);
    if (U_FAILURE(status)) return false;
    // ICU reports faults in the name through `info.errors`, not `status`. The length, hyphen and
    // empty-label ones are tolerated; others refuse the name.
    const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                             UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (info.errors & ~ignored) return false;
    buffer.resize(static_cast<size_t>(n));
    out = buffer;
    return !out.empty();
}

}  // namespace

ParsedHttps parse_https(std::string_view address) {
    ParsedHttps result;
    // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
    while (!address.empty() && is_c0_or_space(address.front())) address.remove_prefix(1);
    while (!address.empty() && is_c0_or_space(address.back())) address.remove_suffix(1);
    std::string input;
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

    auto colon = input.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(input[0]))) return result;
    std::string scheme = input.substr(0, colon);
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return result;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "https") return result;

    // Special schemes skip any run of slashes and backslashes before the authority.
    size_t pos = colon + 1;
    while (pos < input.size() && (input[pos] == '/' || input[pos] == '\\')) ++pos;
    size_t end = input.find_first_of("/\\?#", pos);
    std::string authority = input.substr(pos, end == std::string::npos ? std::string::npos : end - pos);

    auto at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string userinfo = authority.substr(0, at);
        // ":" alone means an empty user name and password, which the rules drop.
        result.has_credentials = !(userinfo.empty() || userinfo == ":");
        authority = authority.substr(at + 1);
        if (authority.empty()) return result;
    }
    if (!authority.empty() && authority[0] == '[') {
        // An IPv6 literal: it can parse, but it is never the sign-in domain.
        auto close = authority.find(']');
        if (close == std::string::npos) return result;
        result.ok = true;
        result.host = authority.substr(0, close + 1);
        return result;
    }
    std::string host = authority;
    auto port_colon = authority.rfind(':');
    if (port_colon != std::string::npos) {
        host = authority.substr(0, port_colon);
        std::string port = authority.substr(port_colon + 1);
        if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return result;
        // Leading zeros do not count: "00443" is read as 443, and an empty or all-zero port
        // passes. Allowing at most five digits keeps `stol` from overflowing before the 65535
        // test.
        size_t digits = port.find_first_not_of('0');
        if (digits != std::string::npos && (port.size() - digits > 5 || std::stol(port.substr(digits)) > 65535))
            return result;
    }
    if (host.empty()) return result;
    std::string ascii;
    // Decoding comes first, so that escaped UTF-8 bytes reach the conversion as the characters
    // they stand for.
    if (!domain_to_ascii(percent_decode(host), ascii)) return result;
    if (std::any_of(ascii.begin(), ascii.end(), [](unsigned char c) { return forbidden_domain_code_point(c); }))
        return result;
    result.ok = true;
    result.host = ascii;
    return result;
}

bool popup_allowed(std::string_view address) {
    if (address == "about:blank") return true;
    ParsedHttps url = parse_https(address);
    if (!url.ok || url.has_credentials || url.host.empty()) return false;
    const std::string& h = url.host;
    const size_t n = kSignInDomain.size();
    if (h == kSignInDomain) return true;
    // The dot is part of the comparison, so "api.puter.com" matches from index 3 (13 - 9 - 1)
    // while "xputer.com" does not. The size test keeps that subtraction from wrapping.
    return h.size() > n && h.compare(h.size() - n - 1, n + 1, std::string(".") + std::string(kSignInDomain)) == 0;
}

}  // namespace puter
