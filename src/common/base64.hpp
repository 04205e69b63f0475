#pragma once
// Base64 with the standard alphabet (A-Z a-z 0-9 + /) and "=" padding.
#include <optional>
#include <string>
#include <string_view>

namespace common {

std::string base64_encode(std::string_view bytes);

// Strict: canonical padding required, the unused bits of the last character zero, no white
// space and nothing after the padding. Nothing when the text is not such Base64.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace common
