#pragma once
#include <string>
#include <string_view>

namespace common {

// Well-formed UTF-8 only: no overlong forms, no surrogate code points, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed part replaced by U+FFFD, one for each longest beginning of a
// sequence that cannot be completed (Linux paths are bytes; records and the page want UTF-8).
std::string lossy_utf8(std::string_view bytes);

}  // namespace common
