/*
 * Turns UUID text into sixteen bytes and back, and makes random ones. parse picks the text form by
 * length and wrapping, then leaves the digits to read_digits, which checks every position. The
 * bytes keep the order of the text, so formatting a parsed value gives the lower-case hyphenated
 * form of the same UUID.
 */
#include "common/uuid.hpp"

#include <sodium.h>

#include <stdexcept>

namespace common::uuid {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 32 digits, with hyphens after the 8th, 12th, 16th and 20th when `hyphens` is set.
std::optional<Bytes> read_digits(std::string_view text, bool hyphens) {
    if (text.size() != (hyphens ? 36u : 32u)) return std::nullopt;
    Bytes out{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // These are positions in the text, hyphens included, so they drift from the digit counts:
        // the 12th digit sits at index 12 and its hyphen at 13.
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int v = hex_value(text[i]);
        if (v < 0) return std::nullopt;
        // The first digit of a pair fills the high half and the second is or-ed in: "3f" gives
        // 0x30, then 0x3f.
        out[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? v << 4 : out[digit / 2] | v);
        ++digit;
    }
    return out;
}

}  // namespace

std::optional<Bytes> parse(std::string_view text) {
    constexpr std::string_view kUrn = "urn:uuid:";
    if (text.size() == 36) return read_digits(text, true);
    if (text.size() == 32) return read_digits(text, false);
    // The length test keeps front() and back() off an empty text. An inner text of neither 36 nor
    // 32 characters fails in read_digits.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        std::string_view inner = text.substr(1, text.size() - 2);
        return read_digits(inner, inner.size() == 36);
    }
    if (text.size() == kUrn.size() + 36 && text.substr(0, kUrn.size()) == kUrn)
        return read_digits(text.substr(kUrn.size()), true);
    return std::nullopt;
}

bool is_hyphenated(std::string_view text) { return text.size() == 36 && read_digits(text, true).has_value(); }

std::string format(const Bytes& value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kDigits[value[i] >> 4]);
        out.push_back(kDigits[value[i] & 0x0f]);
    }
    return out;
}

Bytes random_v4() {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("the random generator is not available");
    Bytes out{};
    randombytes_buf(out.data(), out.size());
    // Fixed version and variant bits replace random ones: 0xb7 becomes 0x47 in byte 6, and 0xd2
    // becomes 0x92 in byte 8.
    out[6] = static_cast<std::uint8_t>((out[6] & 0x0f) | 0x40);
    out[8] = static_cast<std::uint8_t>((out[8] & 0x3f) | 0x80);
    return out;
}

}  // namespace common::uuid
