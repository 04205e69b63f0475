#pragma once
// SHA-256 for the Maker core (the picture's cache key and the preview hash). The native build hashes
// through libcrypto, several times faster on a processor's SHA instructions than the plain
// implementation, which the core's WebAssembly build uses since the crypto library does not exist
// there; both give the same digest for the same bytes.
#include "common/sha256_portable.hpp"
#ifndef __EMSCRIPTEN__
#include "common/sha256.hpp"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maker::sha256 {

using Digest = std::array<std::uint8_t, 32>;

#ifdef __EMSCRIPTEN__
using Hasher = common::PortableSha256;
#else
// The plain implementation's interface over libcrypto.
class Hasher {
public:
    void update(const void* data, std::size_t size) {
        stream_.add(std::string_view(static_cast<const char*>(data), size));
    }
    void update(std::string_view bytes) { stream_.add(bytes); }
    void update_u64_le(std::uint64_t v);
    void update_f64_le(double v);
    Digest finish() { return stream_.finish(); }

private:
    common::Sha256Stream stream_;
};
#endif

Digest digest(std::string_view bytes);

// 64 lower-case hexadecimal digits.
inline std::string hex(const Digest& digest) { return common::to_hex(digest); }

}  // namespace maker::sha256
