#pragma once
// Bytes a job holds that must not linger in memory once released (font files, the font pack):
// overwritten with zeros over their whole capacity when dropped or replaced.
#include <string>
#include <string.h>
#include <utility>

namespace common {

class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    WipedBytes(WipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    WipedBytes& operator=(WipedBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
        }
        return *this;
    }
    ~WipedBytes() { wipe(); }

    void wipe() noexcept {
        // Over the whole allocation, not just the used part: a shrink or a move may have left
        // bytes beyond the size.
        bytes_.resize(bytes_.capacity());
        explicit_bzero(bytes_.data(), bytes_.size());
        bytes_.clear();
        bytes_.shrink_to_fit();
    }
    std::string& bytes() { return bytes_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace common
