/*
 * Checks the Maker's own arithmetic against reference answers, first over sampled ranges and then
 * at single chosen inputs. The sampled test feeds the same argument to our function and to the C
 * library's, turns the pair into a distance in units in the last place and holds the worst one to
 * a limit set per case. The conversion tests go through tables of input and expected output around
 * ties, range ends and NaN. The digest tests run one templated check on two hashers, so both have
 * to offer the same update and finish calls.
 */
#include "common/sha256.hpp"
#include "common/sha256_portable.hpp"
#include "maker/numeric.hpp"
#include "maker/sha256.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace num = maker::numeric;

// Counts the representable doubles between a and b. Positive doubles already sort by their bits
// read as an integer; negative ones sort backwards, so the key mirrors them below zero. Both zeros
// get key 0 and the smallest negative subnormal gets -1, so neighbours differ by exactly one even
// across zero.
std::uint64_t ulps(double a, double b) {
    auto key = [](double v) {
        auto i = std::bit_cast<std::int64_t>(v);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    std::int64_t d = key(a) - key(b);
    return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

// The C library's extended-precision functions, rounded to double, are the reference (its double
// ones are themselves off by one unit at times); ours, built from + - * / and sqrt, must stay close
// to them over the arguments the Maker gives them.
TEST(MakerNumeric, FunctionsStayWithinAFewUlpsOfTheCLibrary) {
    // The fixed seed gives the same arguments on every run. All cases draw from this one
    // generator, so inserting or moving a case changes the samples of those after it.
    std::mt19937_64 random(11);
    struct Case {
        const char* name;
        double lo, hi;
        double (*ours)(double);
        double (*theirs)(double);
        std::uint64_t max_ulps;
    };
    const std::vector<Case> cases = {
        {"cbrt small", 1e-300, 1e-3, num::cbrt, [](double x) { return static_cast<double>(cbrtl(x)); }, 1},
        {"cbrt unit", 0.008, 1.2, num::cbrt, [](double x) { return static_cast<double>(cbrtl(x)); }, 1},
        {"cbrt large", 1.2, 1e300, num::cbrt, [](double x) { return static_cast<double>(cbrtl(x)); }, 1},
        {"cbrt negative", -1e10, -1e-10, num::cbrt, [](double x) { return static_cast<double>(cbrtl(x)); }, 1},
        {"log", 1e-300, 1e300, num::log, [](double x) { return static_cast<double>(logl(x)); }, 2},
        {"log near one", 0.7, 1.4, num::log, [](double x) { return static_cast<double>(logl(x)); }, 4},
        {"exp", -700, 700, num::exp, [](double x) { return static_cast<double>(expl(x)); }, 2},
        // The colour table keeps single precision: 16 units of a double are far below half a
        // float's, and exp magnifies the rounding of y log x by |y log x| (up to 6 here).
        {"gamma power", 0.0, 1.0, [](double x) { return num::pow((x + 0.055) / 1.055, 2.4); },
         [](double x) { return static_cast<double>(powl((x + 0.055) / 1.055, 2.4L)); }, 16},
        {"acos", -1, 1, num::acos, [](double x) { return static_cast<double>(acosl(x)); }, 3},
    };
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> spread(0, 1);
        std::uint64_t worst = 0;
        double at = 0;
        for (int i = 0; i < 20000; ++i) {
            const double t = spread(random);
            // Logarithmic spacing for the wide ranges, linear for the others.
            double x;
            // Linear steps from 1e-300 to 1e300 would put nearly every sample near the top; in
            // logarithms t = 0.5 gives about 1. For that range hi / lo overflows to infinity,
            // which still passes the test. A range starting at 0 fails the first condition and
            // stays linear.
            if (c.lo > 0 && c.hi / c.lo > 1e6) x = std::exp(std::log(c.lo) + t * (std::log(c.hi) - std::log(c.lo)));
            else if (c.hi < 0 && c.lo / c.hi > 1e6) x = -std::exp(std::log(-c.hi) + t * (std::log(-c.lo) - std::log(-c.hi)));
            else x = c.lo + t * (c.hi - c.lo);
            const std::uint64_t u = ulps(c.ours(x), c.theirs(x));
            // Keeps the argument of the worst result, so that a failure names an input to
            // reproduce it with.
            if (u > worst) worst = u, at = x;
        }
        EXPECT_LE(worst, c.max_ulps) << c.name << " at " << at;
    }
}

TEST(MakerNumeric, SpecialArguments) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(num::cbrt(27.0), 3.0);
    EXPECT_EQ(num::cbrt(-8.0), -2.0);
    EXPECT_EQ(num::cbrt(0.0), 0.0);
    EXPECT_EQ(num::cbrt(inf), inf);
    // 2^-1070 is subnormal, so its exponent bits are zero and a first guess taken from them alone
    // would be wrong.
    EXPECT_EQ(num::cbrt(0x1p-1070), std::cbrt(0x1p-1070));
    EXPECT_EQ(num::pow(0.0, 2.4), 0.0);
    EXPECT_EQ(num::pow(5.0, 0.0), 1.0);
    EXPECT_EQ(num::pow(1.0, 2.4), 1.0);
    // NaN compares unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(num::pow(-1.0, 2.4)));
    // The largest finite result of exp lies near an argument of 709.8, and below about -745 the
    // result rounds to zero.
    EXPECT_EQ(num::exp(800.0), inf);
    EXPECT_EQ(num::exp(-800.0), 0.0);
    EXPECT_EQ(num::log(0.0), -inf);
    EXPECT_EQ(num::acos(1.0), 0.0);
    EXPECT_EQ(num::acos(2.0), 0.0);  // clamped
    EXPECT_EQ(num::acos(-1.0), std::acos(-1.0));
}

TEST(MakerNumeric, ConversionsRoundHalfAwayAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Round {
        double in, out;
    };
    // 0.49999999999999994 is the last double below one half: adding 0.5 and taking the floor would
    // give 1. From 2^53 on every double is already whole and must come back unchanged.
    for (Round r : std::vector<Round>{{0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {0.49999999999999994, 0},
                                      {2.4999, 2}, {-2.4999, -2}, {0x1p53 + 2, 0x1p53 + 2}, {1e300, 1e300}})
        EXPECT_EQ(num::round_half_away(r.in), r.out) << r.in;
    struct Unsigned {
        double in;
        std::uint64_t out;
    };
    // Casting a double outside the target's range is undefined in C++, so the ends have to be
    // caught before the cast. 2^64 is the first value too large; 2^63 fits here but would not fit
    // a signed 64-bit step on the way.
    for (Unsigned u : std::vector<Unsigned>{{-5, 0}, {-0.9, 0}, {nan, 0}, {3.99, 3}, {0x1p64, UINT64_MAX},
                                            {inf, UINT64_MAX}, {1e30, UINT64_MAX}, {0x1p63, 0x8000000000000000ull}})
        EXPECT_EQ(num::trunc_u64(u.in), u.out) << u.in;
    EXPECT_EQ(num::trunc_i64(-inf), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(num::trunc_i64(inf), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(num::trunc_i64(nan), 0);
    EXPECT_EQ(num::trunc_i64(-3.7), -3);
    struct Channel {
        double in;
        int out;
    };
    for (Channel c : std::vector<Channel>{{-3, 0}, {254.5, 255}, {254.49, 254}, {300, 255}, {nan, 0}, {127.5, 128}})
        EXPECT_EQ(num::channel_u8(c.in), c.out) << c.in;
    EXPECT_EQ(num::round_u64(2.5), 3u);
    // Rounds to -3 first and then saturates at zero.
    EXPECT_EQ(num::round_u64(-2.5), 0u);
}

// The Maker core hashes with the portable digest in its WebAssembly build and through libcrypto
// natively: both must agree with libcrypto's one-shot digest on every way of splitting the input.
template <typename Hasher>
void expect_libcrypto_digests(const char* name) {
    SCOPED_TRACE(name);
    std::mt19937 random(5);
    // SHA-256 pads each message with one byte and an eight-byte length to full 64-byte blocks: 55
    // bytes still fit one block and 56 need a second, as 119 and 120 do one block later.
    for (std::size_t length : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 4099}) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const auto expected = common::sha256(bytes);
        // The last piece size exceeds the input, so everything goes in with one update. At length
        // 0 no update happens and finish runs on a fresh hasher.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, length + 1}) {
            Hasher h;
            for (std::size_t at = 0; at < length; at += piece) h.update(std::string_view(bytes).substr(at, piece));
            EXPECT_EQ(h.finish(), expected) << "length " << length << " pieces of " << piece;
        }
    }
    Hasher h;
    h.update_u64_le(0x0102030405060708ull);
    h.update_f64_le(1.5);
    // The integer goes in lowest byte first, and 1.5 is 0x3ff8000000000000, so its last two bytes
    // are f8 3f. The explicit length of 16 keeps the zero bytes, at which the literal would
    // otherwise end.
    EXPECT_EQ(h.finish(), common::sha256(std::string("\x08\x07\x06\x05\x04\x03\x02\x01\0\0\0\0\0\0\xf8\x3f", 16)));
}

TEST(PortableSha256, AgreesWithLibcryptoForEveryLengthAndSplit) {
    expect_libcrypto_digests<common::PortableSha256>("portable");
    expect_libcrypto_digests<maker::sha256::Hasher>("the Maker's native hasher");
}

}  // namespace
