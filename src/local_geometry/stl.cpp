#include "local_geometry/stl.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace local_geometry {
namespace {

// Both formats are little-endian, as are the machines this runs on: a value's bytes in memory
// are its bytes in the file, and a plain copy is the whole conversion.
static_assert(std::endian::native == std::endian::little, "the STL writer copies little-endian values as they are");

inline double load_f64(const char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The smallest magnitude that rounds to infinity as a 32-bit float: halfway between the largest
// float and 2^128 (the tie goes to the even neighbour, which is infinity). Comparing against it
// also refuses NaN and both infinities, and never converts an out-of-range double to float.
constexpr double kFloatOverflow = 0x1.ffffffp+127;

inline bool fits_float(double v) { return std::fabs(v) < kFloatOverflow; }

struct Vec3 {
    double x, y, z;
};

struct Normal {
    float x, y, z;
};

constexpr double kDegenerateLength = 1e-12;
constexpr Normal kUp{0.0f, 0.0f, 1.0f};

// The normal as defined: the cross product over hypot(hypot(x, y), z), or straight up when that
// length is 1e-12 or less.
[[gnu::cold, gnu::noinline]] Normal reference_normal(Vec3 cross) {
    const double length = std::hypot(std::hypot(cross.x, cross.y), cross.z);
    if (!(length > kDegenerateLength)) return kUp;
    return {static_cast<float>(cross.x / length), static_cast<float>(cross.y / length),
            static_cast<float>(cross.z / length)};
}

// Whether moving `q` by up to kMargin units in its last place could change its rounding to a
// 32-bit float. Only a value near the midpoint between two floats can flip; one near a float, or
// near a power of two, rounds the same on both sides.
constexpr int kDroppedBits = 29;  // a double's 52 fraction bits less a float's 23
constexpr std::uint64_t kMargin = 256;

inline bool rounding_is_settled(double q) {
    if (q == 0) return true;
    if (std::fabs(q) < 0x1p-126) return false;  // the float would be subnormal and keep fewer bits
    const std::uint64_t dropped = std::bit_cast<std::uint64_t>(q) & ((std::uint64_t{1} << kDroppedBits) - 1);
    const std::uint64_t half = std::uint64_t{1} << (kDroppedBits - 1);
    return (dropped > half ? dropped - half : half - dropped) > kMargin;
}

// The same normal as reference_normal, bit for bit, at a fraction of the cost: two calls of
// hypot cost more than everything else the writer does. The corners are below 2^128, so the
// cross product stays below 2^258 and its squares cannot overflow; above the degenerate bound
// their sum is at least 1e-24, so squares that underflow lose nothing that counts. The plain
// square root of the sum and the nested hypot are then each within a few units in the last
// place of the true length, and the quotients by the reciprocal within a few units of the exact
// ones: far inside kMargin. Where even that could show after the rounding to 32 bits (a
// quotient near a rounding midpoint, a length near the degenerate bound), the reference decides.
inline Normal unit_normal(Vec3 cross) {
    const double length = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
    if (length < kDegenerateLength * (1 - 0x1p-30)) return kUp;
    if (length <= kDegenerateLength * (1 + 0x1p-30)) return reference_normal(cross);
    const double inv = 1 / length;
    const double qx = cross.x * inv, qy = cross.y * inv, qz = cross.z * inv;
    if (!(rounding_is_settled(qx) && rounding_is_settled(qy) && rounding_is_settled(qz)))
        return reference_normal(cross);
    return {static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz)};
}

}  // namespace

StlResult stl(std::string_view triangles) {
    if (triangles.empty() || triangles.size() > kMaxInputBytes || triangles.size() % kInputTriangleBytes != 0)
        return StlError{kBadLength};
    const std::size_t n = triangles.size() / kInputTriangleBytes;

    std::string out;
    out.reserve(kStlHeaderBytes + kStlTriangleBytes * n);
    char header[kStlHeaderBytes] = {};
    std::memcpy(header, kStlHeaderText.data(), kStlHeaderText.size());
    const auto count = static_cast<std::uint32_t>(n);
    std::memcpy(header + 80, &count, sizeof count);
    out.append(header, sizeof header);

    char record[kStlTriangleBytes] = {};  // the last two bytes, the attribute count, stay zero
    const char* in = triangles.data();
    for (std::size_t k = 0; k < n; ++k, in += kInputTriangleBytes) {
        const double ax = load_f64(in), ay = load_f64(in + 8), az = load_f64(in + 16);
        const double bx = load_f64(in + 24), by = load_f64(in + 32), bz = load_f64(in + 40);
        const double cx = load_f64(in + 48), cy = load_f64(in + 56), cz = load_f64(in + 64);
        // The message is the same whichever coordinate fails, so one test per triangle will do.
        if (!(fits_float(ax) & fits_float(ay) & fits_float(az) & fits_float(bx) & fits_float(by) & fits_float(bz) &
              fits_float(cx) & fits_float(cy) & fits_float(cz)))
            return StlError{kBadCoordinate};

        const double ux = bx - ax, uy = by - ay, uz = bz - az;
        const double vx = cx - ax, vy = cy - ay, vz = cz - az;
        const Normal normal = unit_normal({uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx});
        const float values[12] = {normal.x,
                                  normal.y,
                                  normal.z,
                                  static_cast<float>(ax),
                                  static_cast<float>(ay),
                                  static_cast<float>(az),
                                  static_cast<float>(bx),
                                  static_cast<float>(by),
                                  static_cast<float>(bz),
                                  static_cast<float>(cx),
                                  static_cast<float>(cy),
                                  static_cast<float>(cz)};
        std::memcpy(record, values, sizeof values);
        out.append(record, sizeof record);
    }
    return out;
}

}  // namespace local_geometry
