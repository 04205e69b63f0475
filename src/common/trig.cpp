#include "common/trig.hpp"

#include <bit>
#include <cstdint>

namespace common {
namespace {

// Constants printed by tools/trig-constants.py. pi/2 in three pieces: the first two have 33
// significant bits, so k * piece is exact for the integers k of the short reduction (|k| < 2^21).
constexpr double kPio2_1 = 0x1.921fb54400000p+0;
constexpr double kPio2_2 = 0x1.0b4611a600000p-34;
constexpr double kPio2_3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// A value and the rounding error of that double.
constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio2Hi = 0x1.921fb54442d18p+0, kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPio4Hi = 0x1.921fb54442d18p-1;
constexpr double k3Pio4Hi = 0x1.2d97c7f3321d2p+1;
// atan(i / 16) for i = 0 to 16.
constexpr double kAtanHi[17] = {
    0,
    0x1.ff55bb72cfdeap-5, 0x1.fd5ba9aac2f6ep-4, 0x1.7b97b4bce5b02p-3, 0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2, 0x1.6f61941e4def1p-2, 0x1.a64eec3cc23fdp-2, 0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1, 0x1.1e00babdefeb4p-1, 0x1.345f01cce37bbp-1, 0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1, 0x1.700a7c5784634p-1, 0x1.819d0b7158a4dp-1, 0x1.921fb54442d18p-1,
};
constexpr double kAtanLo[17] = {
    0,
    -0x1.c934d86d23f1dp-60, -0x1.cd37686760c17p-59, 0x1.347b0b4f881cap-58, 0x1.8ab6e3cf7afbdp-57,
    -0x1.963a544b672d8p-57, -0x1.c63aae6f6e918p-56, -0x1.24dec1b50b7ffp-56, 0x1.a2b7f222f65e2p-56,
    -0x1.d5b495f6349e6p-56, -0x1.928df287a668fp-58, 0x1.1021137c71102p-55, 0x1.2419a87f2a458p-56,
    0x1.0028e4bc5e7cap-57, -0x1.8c34d25aadef6p-56, -0x1.bf76229d3b917p-56, 0x1.1a62633145c07p-55,
};
// 2/pi after the binary point, most significant bits first.
constexpr std::uint32_t kTwoOverPiBits[40] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

// Adding and subtracting 1.5 * 2^52 rounds to the nearest integer (ties to even) for |v| < 2^51.
constexpr double kRoundMagic = 0x1.8p52;
constexpr double kShortReductionLimit = 0x1p20;

bool is_nan(double v) { return v != v; }
bool negative(double v) { return std::bit_cast<std::uint64_t>(v) >> 63; }
double abs(double v) { return negative(v) ? -v : v; }
double with_sign(double magnitude, bool minus) { return minus ? -magnitude : magnitude; }

// Error-free transformations: s + e is exactly a + b, p + e exactly a * b (|a|, |b| < 2^995).
struct Pair {
    double hi;
    double lo;
};

Pair two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Pair split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

Pair two_prod(double a, double b) {
    const double p = a * b;
    const Pair x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// ---- sine and cosine ----

// The angle as quadrant * pi/2 + (hi + lo), |hi + lo| <= about pi/4.
struct Reduced {
    int quadrant;
    double hi;
    double lo;
};

Reduced reduce_short(double x) {
    const double k = (x * kTwoOverPi + kRoundMagic) - kRoundMagic;
    const double t = x - k * kPio2_1;  // exact: the product, and the difference of near values
    const Pair r = two_sum(t, -(k * kPio2_2));
    const Pair n = two_sum(r.hi, r.lo - k * kPio2_3);
    return {static_cast<int>(static_cast<std::int64_t>(k) & 3), n.hi, n.lo};
}

// 32 bits of 2/pi starting at bit `pos` after the binary point (1 is the first).
std::uint32_t two_over_pi_bits(int pos) {
    const int k = (pos - 1) / 32, o = (pos - 1) % 32;
    std::uint64_t v = static_cast<std::uint64_t>(kTwoOverPiBits[k]) << o;
    if (o != 0) v |= kTwoOverPiBits[k + 1] >> (32 - o);
    return static_cast<std::uint32_t>(v);
}

// Bits [pos, pos + 64) of a little-endian number of 32-bit limbs.
std::uint64_t bits_at(const std::uint32_t (&limbs)[8], int pos) {
    std::uint64_t v = 0;
    for (int b = 63; b >= 0; --b) {
        const int at = pos + b;
        const std::uint64_t bit = at < 0 || at >= 256 ? 0 : (limbs[at / 32] >> (at % 32)) & 1;
        v = (v << 1) | bit;
    }
    return v;
}

// Exact reduction of a large finite x >= 2^20 (x = m * 2^e): multiplies the 53-bit integer m by
// the 192 bits of 2/pi that matter (the earlier ones only add multiples of 4 quadrants), and takes
// the quadrant and the fraction from the product.
Reduced reduce_long(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;
    const int s = e - 1 > 1 ? e - 1 : 1;  // the first bit of 2/pi that can reach below 4
    std::uint32_t w[6];
    for (int j = 0; j < 6; ++j) w[j] = two_over_pi_bits(s + 160 - 32 * j);
    std::uint32_t p[8] = {};
    const std::uint64_t mm[2] = {m & 0xffffffffu, m >> 32};
    for (int a = 0; a < 2; ++a) {
        std::uint64_t carry = 0;
        for (int j = 0; j < 6; ++j) {
            const std::uint64_t t = mm[a] * w[j] + p[a + j] + carry;
            p[a + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        for (int j = a + 6; j < 8 && carry != 0; ++j) {
            const std::uint64_t t = static_cast<std::uint64_t>(p[j]) + carry;
            p[j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    const int one = s + 191 - e;  // the bit of the product that weighs one quadrant
    int quadrant = static_cast<int>(bits_at(p, one) & 3);
    std::uint64_t f_hi = bits_at(p, one - 64), f_lo = bits_at(p, one - 128);
    bool minus = false;
    if (f_hi >> 63) {  // fraction of a half or more: the nearer quadrant is the next one
        ++quadrant;
        minus = true;
        f_lo = ~f_lo + 1;
        f_hi = ~f_hi + (f_lo == 0 ? 1 : 0);
    }
    // Near a multiple of pi/2 the fraction starts with many zeros: move its first one to the top,
    // then take it in two exact 53-bit pieces and multiply by pi/2 in double-double.
    int lead = 0;
    if (f_hi == 0) {
        f_hi = f_lo;
        f_lo = 0;
        lead = 64;
    }
    if (f_hi == 0) return {quadrant & 3, 0, 0};
    const int z = std::countl_zero(f_hi);
    if (z != 0) {
        f_hi = (f_hi << z) | (f_lo >> (64 - z));
        f_lo <<= z;
    }
    lead += z;
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - lead) << 52);  // 2^-lead
    const double d1 = static_cast<double>(f_hi >> 11) * 0x1p-53 * scale;
    const double d2 = static_cast<double>(((f_hi & 0x7ff) << 42) | (f_lo >> 22)) * 0x1p-106 * scale;
    const Pair r = two_prod(d1, kPio2Hi);
    const Pair n = two_sum(r.hi, r.lo + (d1 * kPio2Lo + d2 * kPio2Hi));
    return {quadrant & 3, with_sign(n.hi, minus), with_sign(n.lo, minus)};
}

Reduced reduce(double x) {
    if (abs(x) <= kPio4Hi) return {0, x, 0};
    if (abs(x) < kShortReductionLimit) return reduce_short(x);
    Reduced r = reduce_long(abs(x));
    if (negative(x)) r = {(4 - r.quadrant) & 3, -r.hi, -r.lo};
    return r;
}

// Taylor polynomials; on |r| <= pi/4 the first left-out term is below 2^-60 of the value.
double sin_kernel(double hi, double lo) {
    const double z = hi * hi;
    double p = -1.0 / 121645100408832000.0;  // -1/19!
    p = p * z + 1.0 / 355687428096000.0;
    p = p * z - 1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    // sin(hi + lo) = sin(hi) + lo * cos(hi), with cos(hi) ~ 1 - z/2 at this size of lo.
    return hi + (hi * z * p + lo * (1 - 0.5 * z));
}

double cos_kernel(double hi, double lo) {
    const double z = hi * hi;
    double c = -1.0 / 6402373705728000.0;  // -1/18!
    c = c * z + 1.0 / 20922789888000.0;
    c = c * z - 1.0 / 87178291200.0;
    c = c * z + 1.0 / 479001600.0;
    c = c * z - 1.0 / 3628800.0;
    c = c * z + 1.0 / 40320.0;
    c = c * z - 1.0 / 720.0;
    c = c * z + 1.0 / 24.0;
    // cos = 1 - z/2 + z^2 c(z). (1 - t) - w is exactly the rounding error of t = 1 - w, so it is
    // added back with the small terms; cos(hi + lo) = cos(hi) - lo * sin(hi), sin(hi) ~ hi here.
    const double w = 0.5 * z;
    const double t = 1 - w;
    return t + ((((1 - t) - w) + z * z * c) - hi * lo);
}

// ---- arc tangent ----

// atan(u / v) for 0 <= u <= v, both finite with v in [2^-500, 2^500], as a double-double.
// With the nearest c = i/16: atan(u/v) = atan(c) + atan(t), t = (u - c v) / (v + c u), |t| < 1/32,
// where t is formed to about 2^-100 so that only the final addition rounds.
Pair atan_ratio(double u, double v) {
    const int i = static_cast<int>(16 * (u / v) + 0.5);
    const double c = i / 16.0;
    const Pair cv = two_prod(c, v), cu = two_prod(c, u);
    const Pair num = two_sum(u - cv.hi, -cv.lo);  // u - cv.hi is exact: the two are close
    const Pair den0 = two_sum(v, cu.hi);
    const Pair den = two_sum(den0.hi, den0.lo + cu.lo);
    const double t = num.hi / den.hi;
    const Pair td = two_prod(t, den.hi);
    const double t_lo = ((((num.hi - td.hi) - td.lo) + num.lo) - t * den.lo) / den.hi;
    const double z = t * t;
    double p = -1.0 / 15;
    p = p * z + 1.0 / 13;
    p = p * z - 1.0 / 11;
    p = p * z + 1.0 / 9;
    p = p * z - 1.0 / 7;
    p = p * z + 1.0 / 5;
    p = p * z - 1.0 / 3;
    const Pair head = two_sum(kAtanHi[i], t);
    return {head.hi, head.lo + (kAtanLo[i] + (t_lo + t * z * p))};
}

// (a + b) - (c + d) for double-doubles, rounded once at the end.
double minus(Pair a, Pair b) {
    const Pair s = two_sum(a.hi, -b.hi);
    return s.hi + (s.lo + (a.lo - b.lo));
}
Pair minus_pair(Pair a, Pair b) {
    const Pair s = two_sum(a.hi, -b.hi);
    return two_sum(s.hi, s.lo + (a.lo - b.lo));
}

// The angle of (ax, ay) in the first quadrant, both finite and positive, as a double-double.
Pair first_quadrant(double ay, double ax) {
    // Scale both into the range atan_ratio needs; the ratio does not change. A ratio beyond
    // 2^-60 either way is its own arc tangent to the last bit.
    const double big = ax > ay ? ax : ay;
    const double scale = big > 0x1p500 ? 0x1p-600 : big < 0x1p-500 ? 0x1p600 : 1;
    ay *= scale;
    ax *= scale;
    if (ay <= ax) {
        if (ay < ax * 0x1p-60) return {ay / ax, 0};
        return atan_ratio(ay, ax);
    }
    if (ax < ay * 0x1p-60) return minus_pair({kPio2Hi, kPio2Lo}, {ax / ay, 0});
    return minus_pair({kPio2Hi, kPio2Lo}, atan_ratio(ax, ay));
}

}  // namespace

double sin(double x) {
    if (is_nan(x) || x - x != 0) return x - x;  // NaN and infinities
    if (abs(x) < 0x1p-27) return x;              // x^3/6 is below half an ulp of x
    const Reduced r = reduce(x);
    switch (r.quadrant) {
        case 0: return sin_kernel(r.hi, r.lo);
        case 1: return cos_kernel(r.hi, r.lo);
        case 2: return -sin_kernel(r.hi, r.lo);
        default: return -cos_kernel(r.hi, r.lo);
    }
}

double cos(double x) {
    if (is_nan(x) || x - x != 0) return x - x;
    if (abs(x) < 0x1p-27) return 1;
    const Reduced r = reduce(x);
    switch (r.quadrant) {
        case 0: return cos_kernel(r.hi, r.lo);
        case 1: return -sin_kernel(r.hi, r.lo);
        case 2: return -cos_kernel(r.hi, r.lo);
        default: return sin_kernel(r.hi, r.lo);
    }
}

double atan(double x) {
    if (is_nan(x)) return x;
    return atan2(x, 1);
}

double atan2(double y, double x) {
    if (is_nan(x) || is_nan(y)) return x + y;
    const bool below = negative(y), left = negative(x);
    const double ay = abs(y), ax = abs(x);
    const bool y_inf = ay - ay != 0, x_inf = ax - ax != 0;
    double a;
    if (ay == 0) {
        a = left ? kPiHi : 0;
    } else if (ax == 0 || (y_inf && !x_inf)) {
        a = kPio2Hi;
    } else if (x_inf) {
        a = y_inf ? (left ? k3Pio4Hi : kPio4Hi) : (left ? kPiHi : 0);
    } else {
        const Pair q = first_quadrant(ay, ax);
        a = left ? minus({kPiHi, kPiLo}, q) : q.hi + q.lo;
    }
    return with_sign(a, below);
}

}  // namespace common
