/*
 * Hashes a byte string in one call and, in the native build, feeds numbers to the hash as eight
 * bytes.
 */
#include "maker/sha256.hpp"

#include <bit>

namespace maker::sha256 {

#ifndef __EMSCRIPTEN__
void Hasher::update_u64_le(std::uint64_t v) {
    char bytes[8];
    // Lowest byte first whatever the machine's own order: 258 gives 2, 1, then six zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
    update(bytes, 8);
}

void Hasher::update_f64_le(double v) { update_u64_le(std::bit_cast<std::uint64_t>(v)); }
#endif

Digest digest(std::string_view bytes) {
    Hasher h;
    h.update(bytes);
    return h.finish();
}

}  // namespace maker::sha256
