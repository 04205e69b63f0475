#pragma once
// SHA-256 in plain C++, fed piece by piece. The Maker core is also compiled to WebAssembly, where
// OpenSSL is not at hand; native code elsewhere uses common/sha256 over libcrypto.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

class PortableSha256 {
public:
    PortableSha256();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    void update_u64_le(std::uint64_t v);
    void update_f64_le(double v);
    std::array<std::uint8_t, 32> finish();

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t filled_ = 0;
    std::uint64_t total_ = 0;
};

// 64 lower-case hexadecimal digits.
std::string to_hex(const std::array<std::uint8_t, 32>& digest);

}  // namespace common
