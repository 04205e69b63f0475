// The text operations of the Maker core's WebAssembly build, where utf8proc is not at hand: the
// same strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) decoded here, and
// canonical composition asked of the script engine's own String.prototype.normalize.
#include "common/text.hpp"

#include <emscripten.h>

#include <cstdint>

// Composes `n` scalar values into `out` (room for 3n, the most NFC can grow a text) and answers
// how many it wrote.
EM_JS(int, varnok_nfc, (const char32_t* from, int n, char32_t* out), {
    var heap = HEAPU32;
    var text = String();
    for (var i = 0; i < n; i += 1) text += String.fromCodePoint(heap[(from >> 2) + i]);
    var composed = text.normalize('NFC');
    var k = 0;
    for (var ch of composed) heap[(out >> 2) + k++] = ch.codePointAt(0);
    return k;
});

namespace common::text {
namespace {

// The length of the scalar value starting at `p` and the value, or 0 when it is malformed.
std::size_t next(const unsigned char* p, std::size_t left, char32_t& c) {
    const unsigned char b = p[0];
    std::size_t n = 0;
    char32_t min = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) n = 2, c = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, c = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, c = b & 0x07, min = 0x10000;
    else return 0;
    if (left < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::optional<std::vector<char32_t>> decode(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t left = utf8.size();
    while (left > 0) {
        char32_t c = 0;
        const std::size_t n = next(p, left, c);
        if (n == 0) return std::nullopt;
        out.push_back(c);
        p += n;
        left -= n;
    }
    return out;
}

std::optional<std::size_t> count(std::string_view utf8) {
    auto chars = decode(utf8);
    if (!chars) return std::nullopt;
    return chars->size();
}

std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::optional<std::string> nfc(std::string_view utf8) {
    auto chars = decode(utf8);
    if (!chars) return std::nullopt;
    if (chars->empty()) return std::string();
    std::vector<char32_t> composed(chars->size() * 3);
    const int n = varnok_nfc(chars->data(), static_cast<int>(chars->size()), composed.data());
    std::string out;
    out.reserve(utf8.size());
    for (int i = 0; i < n; ++i) out += encode(composed[static_cast<std::size_t>(i)]);
    return out;
}

}  // namespace common::text
