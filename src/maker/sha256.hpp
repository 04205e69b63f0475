#pragma once
// SHA-256 for the Maker core (the preview hash), over the project's plain implementation: the core
// is also compiled to WebAssembly, where the desktop's crypto library does not exist.
#include "common/sha256_portable.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace maker::sha256 {

using Digest = std::array<std::uint8_t, 32>;
using Hasher = common::PortableSha256;

Digest digest(std::string_view bytes);

// 64 lower-case hexadecimal digits.
inline std::string hex(const Digest& digest) { return common::to_hex(digest); }

}  // namespace maker::sha256
