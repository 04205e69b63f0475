/*
 * Decodes by packing four 6-bit values at a time into a 24-bit group and emitting three bytes,
 * then handles the padded last group apart; a compile-time table gives each character's value.
 */
#include "maker/base64.hpp"

#include <array>
#include <cstdint>

namespace maker::base64 {
namespace {

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> t{};
    // Zero is the value of "A", so characters outside the alphabet need a negative mark.
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}

constexpr std::array<std::int8_t, 256> kValue = make_table();

// Plain char may be signed, so without the cast a byte above 127 would give a negative index.
int value_of(char c) { return kValue[static_cast<unsigned char>(c)]; }

}  // namespace

std::optional<std::string> decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    // The length check above makes a non-empty text at least four long, so size() - 2 stays in
    // range.
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data = text.size() - pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < data; ++i) {
        const int v = value_of(text[i]);
        if (v < 0) return std::nullopt;  // also an "=" before the padding
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>((bits >> 16) & 0xff));
            out.push_back(static_cast<char>((bits >> 8) & 0xff));
            out.push_back(static_cast<char>(bits & 0xff));
            bits = 0;
            count = 0;
        }
    }
    // A final group of two characters carries one byte (4 unused bits), of three two bytes (2).
    if (pad == 2) {
        // "TQ==" leaves 19 * 64 + 16 = 1232, whose low four bits are zero, and 1232 >> 4 gives 77,
        // "M"; "TR==" leaves 1233 and is refused.
        if ((bits & 0x0f) != 0) return std::nullopt;
        out.push_back(static_cast<char>((bits >> 4) & 0xff));
    } else if (pad == 1) {
        if ((bits & 0x03) != 0) return std::nullopt;
        out.push_back(static_cast<char>((bits >> 10) & 0xff));
        out.push_back(static_cast<char>((bits >> 2) & 0xff));
    }
    return out;
}

}  // namespace maker::base64
