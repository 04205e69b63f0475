/*
 * Converts between UTF-8 and scalar values and composes to NFC with utf8proc, and lower-cases
 * through ICU. The functions share no state. Malformed input makes decode, count and nfc return an
 * empty optional, whereas empty input succeeds with an empty vector, zero or an empty string.
 */
#include "common/text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace common::text {

std::optional<std::vector<char32_t>> decode(std::string_view utf8) {
    std::vector<char32_t> out;
    // Each scalar value takes at least one byte, so the byte count is enough room for the whole
    // loop.
    out.reserve(utf8.size());
    auto p = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(utf8.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        if (n <= 0 || c < 0) return std::nullopt;
        out.push_back(static_cast<char32_t>(c));
        p += n;
        left -= n;
    }
    return out;
}

std::optional<std::size_t> count(std::string_view utf8) {
    std::size_t n = 0;
    auto p = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(utf8.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t k = utf8proc_iterate(p, left, &c);
        if (k <= 0 || c < 0) return std::nullopt;
        ++n;
        p += k;
        left -= k;
    }
    return n;
}

std::string encode(char32_t c) {
    // Four bytes hold the longest UTF-8 sequence; a value above U+10FFFF gives length 0 and so an
    // empty string.
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::optional<std::string> nfc(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                      static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // Owns the malloc'd buffer before the error check, so both returns release it; after a failure
    // it is still null.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    if (n < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string lower(std::string_view utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The root locale keeps language rules out: "I" becomes "i", not the Turkish dotless letter.
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace common::text
