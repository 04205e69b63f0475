#include "common/trig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Distance in representable doubles; signed zeros count as equal, NaNs only match NaNs.
std::uint64_t ulps(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    auto key = [](double v) {
        auto i = std::bit_cast<std::int64_t>(v);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    std::int64_t d = key(a) - key(b);
    return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

bool same_bits(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Worst {
    std::uint64_t most = 0;
    double at = 0;
    void see(double x, double ours, double theirs) {
        std::uint64_t u = ulps(ours, theirs);
        if (u > most) most = u, at = x;
    }
};

// The C library's sin, cos and atan are correctly rounded or nearly so on this machine; ours must
// stay within one unit in the last place of them over every range of argument the reduction has.
TEST(Trig, SineAndCosineStayWithinOneUlpOverEveryArgumentRange) {
    std::mt19937_64 random(7);
    struct Range {
        const char* name;
        int min_exponent, max_exponent;
    };
    const std::vector<Range> ranges = {
        {"tiny", -1074, -27}, {"kernel only", -27, 0}, {"short reduction", 0, 20}, {"long reduction", 20, 1024}};
    for (const Range& r : ranges) {
        Worst s, c;
        for (int i = 0; i < 200'000; ++i) {
            int e = r.min_exponent + static_cast<int>(random() % static_cast<unsigned>(r.max_exponent - r.min_exponent));
            double x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(random), e);
            if (random() & 1) x = -x;
            s.see(x, common::sin(x), std::sin(x));
            c.see(x, common::cos(x), std::cos(x));
        }
        EXPECT_LE(s.most, 1u) << r.name << " sin at " << s.at;
        EXPECT_LE(c.most, 1u) << r.name << " cos at " << c.at;
    }
}

TEST(Trig, SineAndCosineNearMultiplesOfHalfPi) {
    // The reduction cancels almost every bit here; the result must still be the tiny remainder.
    Worst s, c;
    for (int k = 1; k < (1 << 21); k += 97) {
        double x = k * (M_PI / 2);
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, kInf)}) {
            s.see(y, common::sin(y), std::sin(y));
            c.see(y, common::cos(y), std::cos(y));
        }
    }
    EXPECT_LE(s.most, 1u) << s.at;
    EXPECT_LE(c.most, 1u) << c.at;
    // A double very close to a multiple of pi/2 far out, where only the long reduction finds it.
    double hard = 0x1.6ac5b262ca1ffp+849;
    EXPECT_LE(ulps(common::sin(hard), std::sin(hard)), 1u);
    EXPECT_LE(ulps(common::cos(hard), std::cos(hard)), 1u);
}

TEST(Trig, ArcTangentStaysWithinOneUlp) {
    std::mt19937_64 random(11);
    Worst a, a2;
    for (int i = 0; i < 400'000; ++i) {
        double x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), static_cast<int>(random() % 80) - 40);
        a.see(x, common::atan(x), std::atan(x));
        double y = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), static_cast<int>(random() % 80) - 40);
        a2.see(y, common::atan2(y, x), std::atan2(y, x));
    }
    EXPECT_LE(a.most, 1u) << a.at;
    EXPECT_LE(a2.most, 1u) << a2.at;
    // Far apart magnitudes go through the scaling and the shortcut for extreme ratios.
    for (double y : {1e-300, 3e300, 5e-320, 1.0, 0x1p-61, 0x1p61})
        for (double x : {1e300, -2e-300, 7e-321, 1.0, -1.0})
            EXPECT_LE(ulps(common::atan2(y, x), std::atan2(y, x)), 1u) << y << " " << x;
}

TEST(Trig, SpecialValuesMatchTheCLibraryBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {0.0, -0.0, 5e-324, -5e-324, kInf, -kInf, nan}) {
        EXPECT_TRUE(same_bits(common::sin(x), std::sin(x))) << x;
        EXPECT_TRUE(same_bits(common::cos(x), std::cos(x))) << x;
        EXPECT_TRUE(same_bits(common::atan(x), std::atan(x))) << x;
    }
    const std::vector<double> edges = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, nan};
    for (double y : edges)
        for (double x : edges) EXPECT_TRUE(same_bits(common::atan2(y, x), std::atan2(y, x))) << y << " " << x;
}

}  // namespace
