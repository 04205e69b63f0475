#pragma once
// The timetable preview message "KVRT": a compact JSON header naming the board's parts, then all
// their triangles as little-endian 32-bit floats, starting at a multiple of four bytes so that the
// page can view them in place.
//
//   0      "KVRT"
//   4      L, the header's length (u32 LE, at most 1,048,576)
//   8      the header, compact JSON, keys in ascending byte order
//   8+L    0 to 3 zero bytes
//   ...    the floats of every part, in header order
#include "common/json.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <string>

namespace native_timetable {

inline constexpr const char* kInvalidOutput = "INVALID_TIMETABLE_OUTPUT";
inline constexpr const char* kTooManyTriangles = "TOO_MANY_TRIANGLES";
inline constexpr std::size_t kMaxPreviewHeader = 1'048'576;
inline constexpr std::uint64_t kMaxPreviewFloats = 9'000'000;
inline constexpr std::size_t kMaxPreviewData = 48'000'004;  // Base64 of 9,000,000 floats, and a little slack

// The message from the script's build reply {previewHeader, previewData}, or one of the two codes.
// The float values are neither converted nor checked: the page's reader refuses non-finite ones.
common::Result<std::string> preview_packet(common::Json reply);

}  // namespace native_timetable
