#pragma once
// SHA-256 over OpenSSL's libcrypto.
#include "common/sha256_portable.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace common {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// 64 lower-case hexadecimal digits (common::to_hex of the digest).
std::string sha256_hex(std::string_view bytes);

// The SHA-256 of bytes handed over piece by piece, so that a large file can be checked while it
// is read in chunks instead of being held in full.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(std::string_view bytes);
    // The digest of everything added; the stream is spent afterwards.
    Sha256Digest finish();
    // The same as 64 lower-case hexadecimal digits.
    std::string finish_hex() { return to_hex(finish()); }

private:
    evp_md_ctx_st* context_;
};

}  // namespace common
