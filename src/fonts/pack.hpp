#pragma once
// Reading the font pack "KVRFONT1": eight magic bytes, a 32-bit little-endian index length, a JSON
// index of {name, offset, length} entries, then the font files back to back in index order.
// The whole index is checked on every lookup, against the pack's size; the answer borrows the
// pack's bytes, or names where the font lies when only the pack's beginning is at hand.
#include "fonts/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fonts {

inline constexpr std::size_t kMaxPackBytes = 67'108'864;      // 64 MiB
inline constexpr std::size_t kMaxPackIndexBytes = 65'536;
inline constexpr std::size_t kMaxPackEntries = 200;
inline constexpr std::uint64_t kMaxPackFontBytes = 33'554'432;  // 32 MiB
inline constexpr std::size_t kMaxPackNameChars = 160;
// The magic, the index length and the longest index: what a lookup reads of a pack.
inline constexpr std::size_t kPackHeadBytes = 12 + kMaxPackIndexBytes;

inline constexpr const char* kInvalidPackMessage = "Gói font không hợp lệ. Hãy cập nhật tài nguyên trong Cài đặt.";

using Bytes = std::span<const std::uint8_t>;

// The bytes of the font whose index name equals `name` byte for byte (no case folding).
Result<Bytes> font_from_pack(Bytes pack, std::string_view name);

// Where that font lies in a pack of `total` bytes, counted from the pack's first byte, given the
// pack's first bytes (at least its index: `kPackHeadBytes`, or the whole of a shorter pack). The
// same checks and failures as `font_from_pack`.
struct PackEntry {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
Result<PackEntry> find_in_pack(Bytes head, std::uint64_t total, std::string_view name);

}  // namespace fonts
