#pragma once
// SHA-256 over OpenSSL's libcrypto.
#include "common/sha256_portable.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// 64 lower-case hexadecimal digits (common::to_hex of the digest).
std::string sha256_hex(std::string_view bytes);

}  // namespace common
