#pragma once
// The Maker preview message: "KVRM", the header length, a compact JSON header describing the
// parts, measurements, warnings, palette and preview picture, zero padding to a multiple of four,
// then every part's triangles as 32-bit little-endian floats. The page wraps the floats in typed
// arrays without parsing, and leaves the picture out when it already holds it.
#include "common/json.hpp"
#include "common/result.hpp"
#include "maker/products.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace maker::preview_wire {

inline constexpr const char* kInvalidPreview = "INVALID_MAKER_PREVIEW";
inline constexpr const char* kPreviewLimit = "MAKER_PREVIEW_LIMIT";
inline constexpr std::size_t kMaxHeaderBytes = 16'777'216;
inline constexpr std::size_t kMaxFloats = 9 * products::kMaxTriangles;
inline constexpr std::size_t kHeaderStart = 8;  // magic and header length

// The hash of a preview picture as 64 lower-case hex digits: SHA-256 over the width and the
// height (unsigned 64-bit little-endian each) and the Base64 text as it stands.
std::string preview_hash(std::uint32_t width, std::uint32_t height, std::string_view rgba);

// {"previewHash"} and, unless `known` equals the hash byte for byte, "preview" {width, height, rgba}.
common::Json preview_metadata(std::uint32_t width, std::uint32_t height, std::string_view rgba,
                              const std::optional<std::string>& known);
// The same for a picture whose hash its caller already holds.
common::Json preview_metadata(std::uint32_t width, std::uint32_t height, std::string_view rgba,
                              const std::optional<std::string>& known, std::string hash);

// Adds "parts", "triangleCounts", "measurements" and "warnings" to `header` (an object) and writes
// the message into one buffer of its final size; kInvalidPreview or kPreviewLimit on refusal.
common::Result<std::string> encode_preview(const products::Output& output, common::Json header);

}  // namespace maker::preview_wire
