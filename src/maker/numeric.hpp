#pragma once
// Arithmetic the Maker core needs beyond + - * / and sqrt, written from those alone so that the
// native build and the WebAssembly build compute the same bits (their libm functions differ in
// the last place), and the float-to-integer conversions, which saturate instead of being undefined.
#include <cstdint>

namespace maker::numeric {

// Natural logarithm and exponential; within a few units in the last place.
double log(double x);
double exp(double x);
// x to the power y for x >= 0 (NaN for negative x).
double pow(double x, double y);
double cbrt(double x);
// In [0, pi]; the argument is clamped to [-1, 1].
double acos(double x);

// Rounds half away from zero.
double round_half_away(double v);
// Truncate towards zero, then saturate: NaN and negative values give 0.
std::uint64_t trunc_u64(double v);
std::int64_t trunc_i64(double v);
// Rounded half away from zero, then clamped to 0..255.
std::uint8_t channel_u8(double v);
// Rounded half away from zero, then truncated and saturated as trunc_u64.
std::uint64_t round_u64(double v);

}  // namespace maker::numeric
