#pragma once
// Floating point to integer without undefined behaviour: an out-of-range cast is undefined in
// C++ and gives different integers on different targets, so every conversion of the geometry
// cores goes through here. Truncates toward zero, clamps to the integer's range, NaN gives zero.
#include <limits>
#include <type_traits>

namespace common {

template <typename Int>
constexpr Int saturating_cast(double x) {
    static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
    constexpr Int lo = std::numeric_limits<Int>::min();
    constexpr Int hi = std::numeric_limits<Int>::max();
    if (x != x) return 0;
    // Both bounds are powers of two (or zero, or minus a power of two) as doubles, so comparing
    // against them is exact; the largest value of a 64-bit type rounds up to 2^64 or 2^63, and
    // everything below that converts without overflow.
    if (x <= static_cast<double>(lo)) return lo;
    if (x >= static_cast<double>(hi)) return hi;
    return static_cast<Int>(x);
}

}  // namespace common
