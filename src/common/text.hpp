#pragma once
// The Unicode operations the font services and the stored records share: scalar values out of
// UTF-8, NFC, full lower-casing (not the one-to-one simple mapping: "İ" becomes two scalar values),
// and the white-space and control-character classes that project names and texts are checked by.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::text {

// The scalar values of a UTF-8 text; none when the text is not well-formed UTF-8.
std::optional<std::vector<char32_t>> decode(std::string_view utf8);
// Number of scalar values, or none for malformed UTF-8.
std::optional<std::size_t> count(std::string_view utf8);
std::string encode(char32_t c);
// Canonical composition; none when the text is not well-formed UTF-8.
std::optional<std::string> nfc(std::string_view utf8);
// Full Unicode lower-casing of well-formed UTF-8 text (locale independent).
std::string lower(std::string_view utf8);

// The Unicode White_Space property: the ASCII blanks and line ends, U+0085, the no-break and
// typographic spaces, the line and paragraph separators and the ideographic space.
bool is_white_space(char32_t c);
// The general category Cc: U+0000–U+001F and U+007F–U+009F.
bool is_control(char32_t c);
// The text without White_Space at either end; none for malformed UTF-8.
std::optional<std::string> trim_white_space(std::string_view utf8);

}  // namespace common::text
