#pragma once
// Glyph outlines of a text: one cleaned, centred outline per distinct character, in millimetres,
// scaled so that the font's capital letters are `size` millimetres tall.
#include "common/job_slot.hpp"
#include "fonts/outline_source.hpp"
#include "fonts/result.hpp"
#include "keycap/glyph.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fonts {

inline constexpr std::size_t kMaxTextChars = 200;
inline constexpr std::size_t kMaxTextPoints = 80'000;
inline constexpr std::size_t kMinFontBytes = 12;
inline constexpr std::size_t kMaxFontBytes = 67'108'864;

inline constexpr const char* kOutlinesCancelled = "Đã huỷ đọc font.";

// The whole operation: checks, parses the first face of `font` with FreeType, outlines `text`.
Result<std::vector<keycap::Glyph>> outlines(std::span<const std::uint8_t> font, std::string_view text, double size,
                                            const common::CancelFlag& cancel);

// The same over any outline source; the font's byte-size check belongs to the caller.
Result<std::vector<keycap::Glyph>> outlines(const OutlineSource& font, std::string_view text, double size,
                                            const common::CancelFlag& cancel);

// The capital height in font units: usable OS/2 sCapHeight, else the top of "H", else 0.7 em.
double capital_height(const OutlineSource& font);

}  // namespace fonts
