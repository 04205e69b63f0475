#pragma once
// The few Unicode operations the font services need: scalar values out of UTF-8, NFC, and full
// lower-casing (not the one-to-one simple mapping: "İ" becomes two scalar values).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fonts::unicode {

// The scalar values of a UTF-8 text; none when the text is not well-formed UTF-8.
std::optional<std::vector<char32_t>> decode(std::string_view utf8);
// Number of scalar values, or none for malformed UTF-8.
std::optional<std::size_t> count(std::string_view utf8);
std::string encode(char32_t c);
// Canonical composition; none when the text is not well-formed UTF-8.
std::optional<std::string> nfc(std::string_view utf8);
// Full Unicode lower-casing of well-formed UTF-8 text (locale independent).
std::string lower(std::string_view utf8);

}  // namespace fonts::unicode
