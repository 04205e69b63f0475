#include "common/trig.hpp"
#include "maker/edit.hpp"
#include "maker/keychain_masks.hpp"
#include "maker/masks.hpp"
#include "maker/numeric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace mk = maker::keychain_masks;
namespace mm = maker::masks;
namespace me = maker::edit;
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

// The ring worked out on the whole canvas: the body and the ring's disc joined, closed, the
// closing taken within 2.6 ring radii of the ring's centre, the hole cut; the ring a part of its
// own when it is printed lower and the closing added to the body.
mk::RingMasks whole_canvas_ring(const Mask& body, std::uint32_t w, std::uint32_t h, double scale, double outer_d,
                                double inner_d, double angle, double overlap, double ring_h, double body_h) {
    double sx = 0, sy = 0, n = 0;
    for (std::size_t i = 0; i < body.size(); ++i)
        if (body[i]) sx += static_cast<double>(i % w), sy += static_cast<double>(i / w), ++n;
    const double cx = sx / n, cy = sy / n;
    const double a = angle * 3.14159265358979323846 / 180.0;
    const double ux = common::cos(a), uy = -common::sin(a);
    double t_last = 0;
    for (double t = 0; t < std::sqrt(double(w) * w + double(h) * h); t += 0.5) {
        const double qx = maker::numeric::round_half_away(cx + t * ux);
        const double qy = maker::numeric::round_half_away(cy + t * uy);
        if (!(qx >= 0 && qx < w && qy >= 0 && qy < h)) break;
        if (body[static_cast<std::size_t>(qy) * w + static_cast<std::size_t>(qx)]) t_last = t;
    }
    const double R = outer_d / 2 / scale, r = inner_d / 2 / scale;
    const double o = std::min(overlap / scale, std::max((outer_d - inner_d) / 2 - 0.6, 0.0) / scale);
    const double ccx = cx + (t_last + R - o) * ux, ccy = cy + (t_last + R - o) * uy;
    const Mask near = mm::disc(w, h, ccx, ccy, 2.6 * R, nullptr).value();
    const Mask outer = mm::disc(w, h, ccx, ccy, R, nullptr).value();
    const Mask hole = mm::disc(w, h, ccx, ccy, r, nullptr).value();
    Mask joined(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) joined[i] = body[i] || outer[i];
    // Grown and shrunk over the whole canvas by hand: `close` itself now works on a window.
    const double radius = std::max(0.8 / scale, 0.38 * R);
    const Mask closed = me::offset(me::offset(joined, w, h, nullptr, radius).value(), w, h, nullptr, -radius).value();
    Mask fused(body.size());
    std::size_t added = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        fused[i] = joined[i] || (closed[i] && near[i]);
        added += fused[i] && !body[i];
    }
    mk::RingMasks out;
    out.main.resize(body.size());
    if (ring_h > 0.05 && ring_h < body_h - 0.05 && added >= 5) {
        out.ring = Mask(body.size());
        for (std::size_t i = 0; i < body.size(); ++i) {
            out.main[i] = body[i] && !hole[i];
            (*out.ring)[i] = fused[i] && !body[i] && !hole[i];
        }
    } else {
        for (std::size_t i = 0; i < body.size(); ++i) out.main[i] = fused[i] && !hole[i];
    }
    return out;
}

// The ring is worked out on its neighbourhood's box and the closing's window around it: the same
// masks as on the whole canvas wherever the ring goes, at the canvas's edges and corners (its box
// and window cut there, and past them), on a canvas smaller than the window, printed lower as a
// part of its own, and on a body whose set pixels are not all 1.
TEST(MakerKeychainRing, RingAroundItsBoxEqualsTheWholeCanvasRing) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        double x0, y0, x1, y1;  // the body, a rounded rectangle
        double scale, angle, ring_h = 0, body_h = 2;
        std::uint8_t set = 1;
    };
    const Case cases[] = {
        {"inside, to the right", 200, 160, 40, 30, 160, 130, 0.25, 0},
        {"inside, upwards", 200, 160, 40, 30, 160, 130, 0.25, 90},
        {"inside, on a slant", 200, 160, 40, 30, 160, 130, 0.25, 225},
        {"past the right edge", 200, 160, 40, 30, 195, 130, 0.25, 0},
        {"past the top edge", 200, 160, 40, 2, 160, 130, 0.25, 90},
        {"past a corner", 200, 160, 40, 3, 196, 130, 0.25, 45},
        {"past the bottom left corner", 200, 160, 1, 30, 160, 158, 0.25, 225},
        {"a canvas the window covers", 60, 50, 10, 10, 45, 40, 0.25, 30},
        {"a canvas smaller than the margin", 40, 30, 8, 6, 30, 24, 0.1, 90},
        {"printed lower, a part of its own", 200, 160, 40, 30, 160, 130, 0.25, 90, 1, 2},
        {"printed lower at an edge", 200, 160, 40, 30, 194, 130, 0.25, 0, 1, 2},
        {"set pixels of 7", 200, 160, 40, 30, 160, 130, 0.25, 300, 0, 2, 7},
        {"set pixels of 7, a part of its own", 200, 160, 40, 30, 160, 130, 0.25, 300, 1, 2, 7},
    };
    for (const Case& c : cases) {
        Mask b = mm::rounded(c.w, c.h, c.x0, c.y0, c.x1, c.y1, 6, nullptr).value();
        // Sparse specks all over, which the closing joins in places: the ring's neighbourhood then
        // holds more than the ring's own joint, out to its box's edges.
        std::mt19937 random(c.w * 31 + c.h);
        std::bernoulli_distribution speck(0.02);
        for (std::uint8_t& v : b) v = v || speck(random);
        for (std::uint8_t& v : b) v = v ? c.set : 0;
        const mk::RingMasks whole = whole_canvas_ring(b, c.w, c.h, c.scale, 6, 3, c.angle, 1, c.ring_h, c.body_h);
        auto boxed = mk::ring(b, c.w, c.h, nullptr, c.scale, 6, 3, c.angle, 1, c.ring_h, c.body_h);
        ASSERT_TRUE(boxed) << c.name << ": " << boxed.error();
        EXPECT_EQ(boxed->main, whole.main) << c.name;
        ASSERT_EQ(boxed->ring.has_value(), whole.ring.has_value()) << c.name;
        if (whole.ring) EXPECT_EQ(*boxed->ring, *whole.ring) << c.name;
        std::size_t added = 0;
        for (std::size_t i = 0; i < b.size(); ++i) added += (whole.main[i] || (whole.ring && (*whole.ring)[i])) && !b[i];
        EXPECT_GT(added, 50u) << c.name << ": the fixture no longer joins a ring";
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

// A mask handed over whole gives the parts a copy gives, its own memory taken for a mask of one
// part: one part of its own or too small for one, set pixels of other values than 1, parts on the
// first and the last rows, several parts, none.
TEST(MakerKeychainSplit, MaskHandedOverGivesTheSameParts) {
    const std::uint32_t w = 24, h = 10;
    const auto mask = [&](std::initializer_list<std::array<std::uint32_t, 4>> boxes, std::uint8_t set = 1) {
        Mask m(w * h, 0);
        for (const auto& [x0, y0, x1, y1] : boxes)
            for (std::uint32_t y = y0; y <= y1; ++y)
                for (std::uint32_t x = x0; x <= x1; ++x) m[y * w + x] = set;
        return m;
    };
    struct Case {
        const char* name;
        Mask mask;
        double min_size;
    };
    const Case cases[] = {
        {"one part", mask({{3, 2, 9, 6}}), 4},
        {"one part too small for its own", mask({{3, 2, 4, 3}}), 40},
        {"one part of 7s", mask({{3, 2, 9, 6}}, 7), 4},
        {"on the first and last rows", mask({{0, 0, 23, 0}, {23, 0, 23, 9}, {0, 9, 23, 9}}), 4},
        {"parts on the first and last rows", mask({{0, 0, 5, 0}, {18, 9, 23, 9}}), 4},
        {"several parts and a remainder", mask({{1, 1, 4, 4}, {8, 2, 9, 3}, {12, 5, 20, 8}, {22, 0, 22, 0}}), 3},
        {"none", Mask(w * h, 0), 1},
    };
    for (const Case& c : cases) {
        const auto copied = mk::split(c.mask, w, h, nullptr, c.min_size);
        Mask handed = c.mask;
        const auto taken = mk::split(std::move(handed), w, h, nullptr, c.min_size);
        ASSERT_TRUE(copied && taken) << c.name;
        EXPECT_EQ(*taken, *copied) << c.name;
    }
}

}  // namespace
