#pragma once
// Binary STL from flat triangle data. The input is what the page packs from its previewed parts:
// nine little-endian 64-bit floats per triangle (A, B, C corners, millimetres). The output is a
// complete binary STL file: an 80-byte header, the count, and 50 bytes per triangle.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace local_geometry {

inline constexpr std::size_t kInputTriangleBytes = 72;  // nine 64-bit floats
inline constexpr std::size_t kStlHeaderBytes = 84;      // 80-byte header and the 32-bit count
inline constexpr std::size_t kStlTriangleBytes = 50;    // normal, three corners, attribute count
inline constexpr std::size_t kMaxTriangles = 1'000'000;
inline constexpr std::size_t kMaxInputBytes = kMaxTriangles * kInputTriangleBytes;

// The fixed header text; the rest of the 80 bytes are zeros.
inline constexpr std::string_view kStlHeaderText = "Korvane Studio";

inline constexpr const char* kBadLength = "Mesh STL trống, không hợp lệ hoặc vượt một triệu tam giác.";
inline constexpr const char* kBadCoordinate = "Mesh có tọa độ không hợp lệ.";

// Why the writer refused its input: one of the fixed sentences above.
struct StlError {
    std::string text;
};

using StlResult = std::variant<std::string, StlError>;

// The STL file (exactly 84 + 50 n bytes for n triangles), or why not. A coordinate that is not
// finite, or that would not stay finite as a 32-bit float, fails the whole file: a slicer given
// an infinite corner would fail far from here, with nothing to say which triangle it was.
StlResult stl(std::string_view triangles);

}  // namespace local_geometry
