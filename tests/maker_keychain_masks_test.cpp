#include "maker/keychain_masks.hpp"
#include "maker/masks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace mk = maker::keychain_masks;
namespace mm = maker::masks;
using Mask = maker::contours::Mask;

std::size_t count(const Mask& m) { return static_cast<std::size_t>(std::count(m.begin(), m.end(), 1)); }

struct Centre {
    double x = 0, y = 0;
};

Centre centroid(const Mask& m, std::uint32_t w) {
    Centre c;
    std::size_t n = 0;
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i]) {
            c.x += static_cast<double>(i % w);
            c.y += static_cast<double>(i / w);
            ++n;
        }
    c.x /= static_cast<double>(n);
    c.y /= static_cast<double>(n);
    return c;
}

// A 30 x 25 mm body at 0.25 mm a pixel, in the middle of a 200 x 160 picture.
constexpr std::uint32_t kW = 200, kH = 160;
Mask body() { return mm::rounded(kW, kH, 40, 30, 160, 130, 10, nullptr).value(); }

TEST(MakerKeychainRing, SitsOnTheChosenSideJoinedToTheBody) {
    const Mask b = body();
    const Centre c = centroid(b, kW);
    struct Case {
        double angle, dx, dy;  // expected direction of the added material from the body's centre
    };
    for (const Case& k : std::vector<Case>{{0, 1, 0}, {90, 0, -1}, {180, -1, 0}, {270, 0, 1}, {45, 1, -1}}) {
        auto r = mk::ring(b, kW, kH, nullptr, 0.25, 6, 3, k.angle, 1, 2, 2);
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(r->ring) << k.angle;
        Mask added(b.size(), 0);
        for (std::size_t i = 0; i < b.size(); ++i) added[i] = r->main[i] && !b[i];
        ASSERT_GT(count(added), 100u) << k.angle;
        const Centre a = centroid(added, kW);
        const double ax = a.x - c.x, ay = a.y - c.y;
        const double along = (ax * k.dx + ay * k.dy) / std::hypot(k.dx, k.dy);
        const double across = std::fabs(ax * k.dy - ay * k.dx) / std::hypot(k.dx, k.dy);
        EXPECT_GT(along, 40) << k.angle;
        EXPECT_LT(across, 1.5) << k.angle;
        // one piece: ring, bridge and body are joined
        auto parts = mk::split(r->main, kW, kH, nullptr, 1);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->size(), 1u) << k.angle;
        // the hole is cut: the ring centre is not material
        EXPECT_LT(count(r->main), count(b) + count(added) + 1) << k.angle;
    }
}

TEST(MakerKeychainRing, OverlapIsLimitedByTheWall) {
    const Mask b = body();
    // (6 - 3) / 2 - 0.6 = 0.9 mm is the most the ring may reach into the body
    auto limited = mk::ring(b, kW, kH, nullptr, 0.25, 6, 3, 0, 0.9, 2, 2);
    auto large = mk::ring(b, kW, kH, nullptr, 0.25, 6, 3, 0, 50, 2, 2);
    auto none = mk::ring(b, kW, kH, nullptr, 0.25, 6, 3, 0, 0, 2, 2);
    ASSERT_TRUE(limited && large && none);
    EXPECT_EQ(limited->main, large->main);
    EXPECT_NE(none->main, limited->main);
    // with no overlap the ring's outer edge sits on the body's last pixel: its hole lies wholly
    // outside the body (body right edge at x = 159, hole from 159 + 12 - 6 = 165 on)
    const std::size_t row = 80 * kW;
    EXPECT_EQ(none->main[row + 159], 1);
    EXPECT_EQ(none->main[row + 171], 0);
}

TEST(MakerKeychainRing, LowerRingIsAPartOfItsOwn) {
    const Mask b = body();
    struct Case {
        double ring_h, body_h;
        bool own;
    };
    for (const Case& k : std::vector<Case>{{1.5, 3, true}, {3, 3, false}, {2.96, 3, false}, {0, 3, false}, {0.06, 3, true}}) {
        auto r = mk::ring(b, kW, kH, nullptr, 0.25, 6, 3, 90, 1, k.ring_h, k.body_h);
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ(r->ring.has_value(), k.own) << k.ring_h;
        if (!k.own) continue;
        EXPECT_EQ(r->main, b);  // the hole lies outside the body here
        EXPECT_GT(count(*r->ring), 100u);
        for (std::size_t i = 0; i < b.size(); ++i) ASSERT_FALSE(b[i] && (*r->ring)[i]);
    }
}

TEST(MakerKeychainRing, WallLimitJudgedInMillimetres) {
    // 45 mm over 520 pixels: judged on the pixel radii, 2.4 / s exceeds 3 / s - 0.6 / s by a hair
    // although the inner diameter is exactly the outer one less 1.2 mm.
    const double scale = 45.0 / 520.0;
    ASSERT_GT(4.8 / 2 / scale, std::max(6.0 / 2 / scale - 0.6 / scale, 0.0)) << "the fixture no longer shows the fault";
    const Mask b = mm::disc(520, 520, 260, 260, 200, nullptr).value();
    auto accepted = mk::ring(b, 520, 520, nullptr, scale, 6, 4.8, 90, 1, 2, 2);
    EXPECT_TRUE(accepted) << accepted.error();

    struct Refused {
        double outer, inner;
    };
    for (const auto& k : std::vector<Refused>{{8, 7}, {6, 4.81}, {1, 0.5}}) {
        auto r = mk::ring(b, 520, 520, nullptr, scale, k.outer, k.inner, 90, 1, 2, 2);
        ASSERT_FALSE(r) << k.outer << "/" << k.inner;
        EXPECT_EQ(r.error(), "MAKER_RING_REQUIRES_CLAMP_WARNING");
    }
}

TEST(MakerKeychainRing, Failures) {
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(mk::ring(body(), kW, kH, cancel, 0.25, 6, 3, 0, 1, 2, 2).error(), "Đã hủy dựng Maker.");
    EXPECT_EQ(mk::ring(Mask(kW * kH, 0), kW, kH, nullptr, 0.25, 6, 3, 0, 1, 2, 2).error(), "EMPTY_GEOMETRY");
    Mask wide(4097, 0);
    wide[5] = 1;
    EXPECT_EQ(mk::ring(wide, 4097, 1, nullptr, 0.25, 6, 3, 0, 1, 2, 2).error(), "INVALID_MAKER_MASK");
}

TEST(MakerKeychainSplit, PartsLargestFirstWithASharedRemainder) {
    // 30 islands of 4 pixels (2 x 2) on a grid, and one larger island first in raster order.
    const std::uint32_t w = 64, h = 40;
    Mask m(w * h, 0);
    for (int k = 0; k < 30; ++k) {
        const int x = 2 + (k % 10) * 6, y = 10 + (k / 10) * 6;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) m[(y + dy) * w + x + dx] = 1;
    }
    for (int x = 0; x < 9; ++x) m[2 * w + 20 + x] = 1;

    auto parts = mk::split(m, w, h, nullptr, 4);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 25u);
    EXPECT_EQ(count((*parts)[0]), 9u);
    for (std::size_t i = 1; i < 24; ++i) EXPECT_EQ(count((*parts)[i]), 4u) << i;
    // equal sizes keep raster order: the first small island is (2, 10)
    EXPECT_EQ((*parts)[1][10 * w + 2], 1);
    EXPECT_EQ(count(parts->back()), 7u * 4u);  // islands 24 to 30 of the order

    auto none = mk::split(m, w, h, nullptr, 100);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->size(), 1u);
    EXPECT_EQ(none->front(), m);

    // diagonal contact does not join
    const Mask corner = {1, 0, 0, 1};
    EXPECT_EQ(mk::split(corner, 2, 2, nullptr, 1).value().size(), 2u);
    EXPECT_TRUE(mk::split(Mask(4, 0), 2, 2, nullptr, 1).value().empty());
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(mk::split(m, w, h, cancel, 4).error(), "Đã hủy dựng Maker.");
}

}  // namespace
