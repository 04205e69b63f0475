#pragma once
// Reading a font's names out of its name table: which records can be decoded to text, and which
// record names the family and the style.
#include "fonts/face.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installed_fonts::names {

// UTF-8 text of a Unicode-platform or Windows Unicode record (UTF-16BE) or a Macintosh Roman
// record; none for every other encoding and for malformed UTF-16.
std::optional<std::string> decode(const fonts::NameRecord& record);

// True for text a list may show: not whitespace only, at most 200 characters, no C0 or C1
// control characters.
bool usable(const std::string& utf8);

// The first record in table order with `id` whose text decodes and is usable, else the same for
// `fallback`; the text is kept untrimmed.
std::optional<std::string> pick(const std::vector<fonts::NameRecord>& records, std::uint16_t id,
                                std::uint16_t fallback);

}  // namespace installed_fonts::names
