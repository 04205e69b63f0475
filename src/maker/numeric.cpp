#include "maker/numeric.hpp"

#include "common/trig.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace maker::numeric {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// ln 2 in two pieces: the first has trailing zero bits, so k * piece is exact for |k| < 2^11.
constexpr double kLn2Hi = 0x1.62e42fee00000p-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;

int exponent_of(double v) { return static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7ff) - 1023; }
double mantissa_of(double v) {  // in [1, 2)
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(v) & kMantissa) | (std::uint64_t{1023} << 52));
}
// 2^k for normal exponents.
double power_of_two(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

double scale(double v, int k) {
    if (k >= -1022 && k <= 1023) return v * power_of_two(k);
    const int half = k / 2;
    return v * power_of_two(half) * power_of_two(k - half);
}

struct Pair {
    double hi, lo;
};

// Dekker's exact product: hi + lo is a * b exactly (no fused multiply-add needed).
Pair two_prod(double a, double b) {
    auto split = [](double v) {
        const double c = 134217729.0 * v;  // 2^27 + 1
        const double hi = c - (c - v);
        return Pair{hi, v - hi};
    };
    const double p = a * b;
    const Pair x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

}  // namespace

double log(double x) {
    if (x != x || x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return -kInf;
    if (x == kInf) return kInf;
    int extra = 0;
    if (x < 0x1p-1022) {  // subnormal: bring it into the normal range first
        x *= 0x1p54;
        extra = -54;
    }
    int e = exponent_of(x) + extra;
    double m = mantissa_of(x);
    if (m > kSqrt2) {
        m *= 0.5;
        e += 1;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172: the odd series to s^25.
    const double f = m - 1;
    const double s = f / (2 + f);
    const double s2 = s * s;
    double poly = 1.0 / 25;
    for (int n = 23; n >= 3; n -= 2) poly = 1.0 / n + s2 * poly;
    const double log_m = 2 * s + 2 * s * (s2 * poly);
    const double de = e;
    return de * kLn2Hi + (de * kLn2Lo + log_m);
}

double exp(double x) {
    if (x != x) return x;
    if (x > 709.8) return kInf;
    if (x < -745.2) return 0;
    const double kd = round_half_away(x * kInvLn2);
    const int k = static_cast<int>(kd);
    const double r = (x - kd * kLn2Hi) - kd * kLn2Lo;  // |r| <= about 0.35
    // Taylor series to r^14, evaluated from the highest term.
    double p = 1.0 / 87178291200.0;  // 1/14!
    double factorial = 87178291200.0;
    for (int n = 14; n >= 1; --n) {
        factorial /= n;  // exact: (n-1)! is an integer below 2^53
        p = 1.0 / factorial + r * p;
    }
    return scale(p, k);
}

double pow(double x, double y) {
    if (x != x || y != y || x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (y == 0 || x == 1) return 1;
    if (x == 0) return y > 0 ? 0 : kInf;
    return exp(y * log(x));
}

double cbrt(double x) {
    if (x != x || x == 0 || x == kInf || x == -kInf) return x;
    const bool minus = x < 0;
    double a = minus ? -x : x;
    int extra = 0;
    if (a < 0x1p-1022) {  // subnormal: scale by 2^54, whose cube root is 2^18
        a *= 0x1p54;
        extra = -18;
    }
    const int e = exponent_of(a);
    // e = 3q + r with 0 <= r < 3, so cbrt(a) = 2^q cbrt(m 2^r), m 2^r in [1, 8).
    const int q = e >= 0 ? e / 3 : -((-e + 2) / 3);
    const int r = e - 3 * q;
    const double m = mantissa_of(a) * static_cast<double>(1 << r);
    // A third of the exponent bits gives a start within about 3 % of the root.
    double y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(m) / 3 + 0x2A9F7893782DA1CEull);
    // Two steps of Halley's iteration (cubic convergence) bring it to about 1e-13.
    for (int i = 0; i < 2; ++i) {
        const double y3 = y * y * y;
        y = y * (y3 + 2 * m) / (2 * y3 + m);
    }
    // A last Newton step with the residual y^3 - m worked out almost exactly.
    const Pair square = two_prod(y, y);
    const Pair cube = two_prod(square.hi, y);
    const double residual = ((cube.hi - m) + cube.lo) + square.lo * y;
    y = y - residual / (3 * square.hi);
    const double root = scale(y, q + extra);
    return minus ? -root : root;
}

double acos(double x) {
    if (x != x) return x;
    if (x > 1) x = 1;
    if (x < -1) x = -1;
    return common::atan2(std::sqrt((1 - x) * (1 + x)), x);
}

double round_half_away(double v) {
    if (!(v < 0x1p52 && v > -0x1p52)) return v;  // already whole, or NaN
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    const double rest = v - t;  // exact
    if (rest >= 0.5) return t + 1;
    if (rest <= -0.5) return t - 1;
    return t;
}

std::uint64_t trunc_u64(double v) {
    if (!(v > 0)) return 0;
    if (v >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::int64_t trunc_i64(double v) {
    if (v != v) return 0;
    if (v >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (v <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::uint8_t channel_u8(double v) {
    const double r = round_half_away(v);
    if (!(r > 0)) return 0;
    if (r >= 255) return 255;
    return static_cast<std::uint8_t>(r);
}

std::uint64_t round_u64(double v) { return trunc_u64(round_half_away(v)); }

}  // namespace maker::numeric
