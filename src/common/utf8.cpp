#include "common/utf8.hpp"

#include <cstddef>

namespace common {

namespace {

// Length of the well-formed sequence at `i`, or 0 with `prefix` set to the length of its longest
// well-formed beginning (at least 1): the bytes one U+FFFD stands for.
std::size_t sequence_at(const unsigned char* p, std::size_t n, std::size_t i, std::size_t& prefix) {
    prefix = 1;
    unsigned char c = p[i];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (c == 0xED) hi = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;  // overlong below U+10000
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (i + 1 >= n || p[i + 1] < lo || p[i + 1] > hi) return 0;
    prefix = 2;
    for (std::size_t k = 2; k < len; ++k) {
        if (i + k >= n || p[i + k] < 0x80 || p[i + k] > 0xBF) return 0;
        prefix = k + 1;
    }
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t prefix = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = sequence_at(p, text.size(), i, prefix);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size());
    std::size_t prefix = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = sequence_at(p, bytes.size(), i, prefix);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += prefix;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace common
