/*
 * Accepts or refuses a proposed export name by its length, then its characters, then its
 * extension. Characters are read with a strict UTF-8 decoder, so malformed bytes refuse the name
 * before its extension is looked at.
 */
#include "storage/export_names.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace storage {
namespace {

constexpr std::array<std::string_view, 13> kExtensions = {
    "stl", "3mf", "png", "svg", "zip", "json", "scad", "kvrtext", "kvrquote", "kvrmaker", "kvrmanufacture",
    "kvrscad", "kvrlume"};

// Decodes one UTF-8 sequence at `pos` and moves past it; nothing for a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t lead = byte(pos);
    // The lead byte's high bits give the length: 0xc3 means 2. A continuation byte such as 0xa9
    // matches no pattern and gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || pos + length > s.size()) return std::nullopt;
    // The mask keeps the payload bits. For C3 A9, 0xc3 & 0x1f is 3, and the loop makes (3 << 6) |
    // 0x29 = 0xe9.
    char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xc0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(pos + i) & 0x3f);
    }
    // Indexed by length: the smallest value that needs that many bytes. C0 AF would decode to
    // 0x2f, a slash, but is below 0x80 and so refused.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
    // Moves only on success, so a caller must stop at a malformed sequence or it would loop on it.
    pos += length;
    return cp;
}

bool allowed_characters(std::string_view name) {
    for (std::size_t pos = 0; pos < name.size();) {
        std::optional<char32_t> cp = next_code_point(name, pos);
        if (!cp || *cp < 0x20 || (*cp >= 0x7f && *cp <= 0x9f) || *cp == '/' || *cp == ':' || *cp == '\\')
            return false;
    }
    return true;
}

// The text after the last dot. A leading dot starts a hidden name, not an extension, and "." and
// ".." are no names with extensions at all.
std::optional<std::string_view> extension_of(std::string_view name) {
    if (name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // "a.tar.zip" gives "zip"; "name." gives an empty text, which matches no known extension.
    return name.substr(dot + 1);
}

bool accepted_extension(std::string_view extension) {
    // Only ASCII letters are folded, whatever the locale, and only in this copy.
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view known : kExtensions)
        if (lower == known) return true;
    return false;
}

}  // namespace

Result<std::string> artifact_name(const std::string& name) {
    // The limit counts bytes, so a letter of three UTF-8 bytes uses up three of the 180.
    if (name.empty() || name.size() > kMaxExportNameBytes || !allowed_characters(name))
        return StoreError{codes::kInvalidInput, "Tên file xuất không hợp lệ."};
    std::optional<std::string_view> extension = extension_of(name);
    if (!extension || !accepted_extension(*extension))
        return StoreError{codes::kInvalidInput, "Định dạng file không được hỗ trợ."};
    return name;
}

}  // namespace storage
