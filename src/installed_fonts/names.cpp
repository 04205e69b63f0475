/*
 * Chooses a display name from a font's name records. The search goes by identifier first and table
 * order second, and each matching record is decoded by its platform and encoding, then checked for
 * being fit to show. A record that fails either step is passed over, so one bad entry does not
 * hide a good one further on. No state is kept between calls.
 */
#include "installed_fonts/names.hpp"

#include "common/text.hpp"
#include "installed_fonts/installed_fonts.hpp"

#include <array>

namespace installed_fonts::names {
namespace {

constexpr std::uint16_t kUnicodePlatform = 0;
constexpr std::uint16_t kMacintoshPlatform = 1;
constexpr std::uint16_t kWindowsPlatform = 3;

// Macintosh Roman, bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::optional<std::string> utf16_be(const std::string& bytes) {
    // An even length also keeps the two-byte reads below within the string. Empty input passes and
    // gives empty text, which usable() later refuses.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        auto unit = [&](std::size_t at) {
            return static_cast<char32_t>((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]));
        };
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;  // a low surrogate alone
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs bytes i to i + 3, so one at the very end of the text is
            // malformed.
            if (i + 3 >= bytes.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of two below keeps the low half from being read again as a
            // lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        out += common::text::encode(c);
    }
    return out;
}

std::string mac_roman(const std::string& bytes) {
    std::string out;
    for (char b : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII without
        // this conversion. Byte 0x8A takes table entry 10, U+00E4.
        auto byte = static_cast<unsigned char>(b);
        out += byte < 0x80 ? std::string(1, b) : common::text::encode(kMacRoman[byte - 0x80]);
    }
    return out;
}

// Unicode White_Space.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<std::string> decode(const fonts::NameRecord& record) {
    switch (record.platform) {
        case kUnicodePlatform:
            return utf16_be(record.bytes);
        case kWindowsPlatform:
            if (record.encoding == 0 || record.encoding == 1 || record.encoding == 10) return utf16_be(record.bytes);
            return std::nullopt;
        case kMacintoshPlatform:
            if (record.encoding == 0) return mac_roman(record.bytes);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool usable(const std::string& utf8) {
    auto chars = common::text::decode(utf8);
    // The limit counts scalar values, not bytes, so 200 two-byte letters still pass.
    if (!chars || chars->size() > kMaxNameChars) return false;
    // Stays true for empty text, which is thereby refused too.
    bool all_space = true;
    for (char32_t c : *chars) {
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
        if (!is_space(c)) all_space = false;
    }
    return !all_space;
}

std::optional<std::string> pick(const std::vector<fonts::NameRecord>& records, std::uint16_t id,
                                std::uint16_t fallback) {
    // The identifier is the outer loop so that a usable `id` record wins even when a `fallback`
    // record stands before it in the table.
    for (std::uint16_t wanted : {id, fallback}) {
        for (const fonts::NameRecord& record : records) {
            if (record.name_id != wanted) continue;
            std::optional<std::string> text = decode(record);
            if (text && usable(*text)) return text;
        }
    }
    return std::nullopt;
}

}  // namespace installed_fonts::names
