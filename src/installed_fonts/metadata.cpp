#include "fonts/face.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/names.hpp"

#include <cstdint>
#include <span>

namespace installed_fonts {
namespace {

constexpr std::uint16_t kFamily = 1, kStyle = 2, kTypographicFamily = 16, kTypographicStyle = 17;

// One TrueType- or CFF-flavoured font; collections ("ttcf"), Apple "true" fonts and the rest are
// not listed, so that an identifier always means one face.
bool single_font_tag(std::string_view bytes) {
    using namespace std::string_view_literals;
    return bytes.size() >= 4 && (bytes.starts_with("OTTO"sv) || bytes.starts_with("\x00\x01\x00\x00"sv));
}

}  // namespace

std::optional<FontNames> metadata(std::string_view bytes) {
    if (!single_font_tag(bytes)) return std::nullopt;
    auto face = fonts::open_face(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!face) return std::nullopt;
    std::vector<fonts::NameRecord> records = (*face)->names();
    std::optional<std::string> family = names::pick(records, kTypographicFamily, kFamily);
    if (!family) return std::nullopt;
    std::optional<std::string> style = names::pick(records, kTypographicStyle, kStyle);
    return FontNames{std::move(*family), style.value_or("Regular")};
}

}  // namespace installed_fonts
