#pragma once
#include <string>
#include <string_view>

namespace common {

// Well-formed UTF-8 only: no overlong forms, no surrogate code points, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every byte that does not begin a well-formed sequence replaced by U+FFFD, one
// replacement per such byte. Linux paths are bytes, and may need this before they become text.
std::string to_valid_utf8(std::string_view text);

}  // namespace common
