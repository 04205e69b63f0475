#pragma once
// Inflating an in-memory gzip file (one member or several, one after another, as gzip(1) writes
// them) with a cap on the inflated size, so that a small hostile input cannot inflate without end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace common {

enum class GunzipError {
    invalid,    // not gzip, damaged, truncated, or followed by bytes that are no gzip member
    too_large,  // the inflated bytes would exceed the cap
};

struct GunzipResult {
    std::optional<std::string> bytes;  // the inflated bytes, set on success
    GunzipError error = GunzipError::invalid;
};

// Inflates `compressed`, keeping at most `max_bytes` of output; one byte more is `too_large`.
GunzipResult gunzip(std::span<const std::uint8_t> compressed, std::size_t max_bytes);

}  // namespace common
