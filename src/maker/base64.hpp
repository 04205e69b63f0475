#pragma once
// Strict standard Base64 for the Maker core. The core is also compiled to WebAssembly, where the
// desktop's codec library does not exist, so it carries this small decoder of its own.
#include <optional>
#include <string>
#include <string_view>

namespace maker::base64 {

// The decoded bytes, or nothing unless the text is canonical Base64: the standard alphabet, the
// length a multiple of four, "=" only as the one or two last characters, the unused bits of the
// last data character zero, nothing else (no white space, no line breaks).
std::optional<std::string> decode_strict(std::string_view text);

}  // namespace maker::base64
