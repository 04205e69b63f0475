#pragma once
// SHA-256 for the Maker core (the preview hash). The core is also compiled to WebAssembly, where
// the desktop's crypto library does not exist, so it carries this plain implementation; the
// inputs it hashes (a preview picture's Base64 text, a few megabytes at most) are small.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace maker::sha256 {

using Digest = std::array<std::uint8_t, 32>;

class Hasher {
public:
    Hasher();
    void update(std::string_view bytes);
    Digest finish();  // once; the hasher is spent afterwards

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes so far
};

Digest digest(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string hex(const Digest& digest);

}  // namespace maker::sha256
