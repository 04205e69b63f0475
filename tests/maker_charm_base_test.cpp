// The charm button's placement and socket, and the base builder: the socket layer's heights, when
// the socket ring may become a hole of the base outline and when the traced outline stands in,
// and which bases are one plain slab.
#include "maker/charm.hpp"
#include "maker/masks.hpp"
#include "maker/mesh.hpp"
#include "maker/product_base.hpp"

#include "support/mesh_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace mc = maker::charm;
namespace mp = maker::products;
using maker::contours::Mask;
using maker::contours::Region;

// Draws small pixel masks, lets the charm setup place a button and cut its socket, and feeds mask,
// traced outline and button to the base builder. Expected solids are made with the same tracing
// and extrusion functions the program offers and compared triangle for triangle, so a test fails
// on any change of outline, height or order. Mask rows run downwards while millimetres run upwards
// from the canvas centre, which is why the vertical sums are turned round.
constexpr std::uint32_t kSide = 120;
constexpr double kPx = 0.1;  // mm per pixel: a 12 mm canvas
// Both traced() and the fixture's base use these values. They must stay the same in both places,
// or the exact triangle comparisons would fail.
constexpr double kEps = 1.05, kTension = 0.91, kMinArea = 3;

struct Rect {
    std::uint32_t x0, y0, x1, y1;  // columns x0..x1-1, rows y0..y1-1
};

// The rectangle `body` set, less the `holes`.
Mask picture(Rect body, const std::vector<Rect>& holes = {}) {
    Mask m(std::size_t{kSide} * kSide, 0);
    // Pixels are stored row by row, at y * kSide + x. Nothing here checks the bounds, so a
    // rectangle must lie within the canvas.
    auto paint = [&](Rect r, std::uint8_t v) {
        for (std::uint32_t y = r.y0; y < r.y1; ++y)
            for (std::uint32_t x = r.x0; x < r.x1; ++x) m[std::size_t{y} * kSide + x] = v;
    };
    // The body goes first, since painting it later would fill the holes again.
    paint(body, 1);
    for (const Rect& h : holes) paint(h, 0);
    return m;
}

// The defaults give a 6 mm stud, 2 mm high, with 0.2 mm of play, hence a socket 6.2 mm wide and
// 2.2 mm deep. The value "roi" asks for a separate button, "lien" for one joined to the base.
common::Json charm_values(double off_x = 0, double off_y = 0, const char* gan = "roi") {
    return {{"charmGan", gan}, {"charmChotD", 6}, {"charmChotH", 2}, {"charmClr", 0.2},
            {"charmOffX", off_x}, {"charmOffY", off_y}};
}

std::vector<Region> traced(const Mask& m) {
    // The result is read without a check, so this is for masks whose tracing succeeds.
    return *maker::contours::shapes_mm(m, kSide, kSide, nullptr, kPx, kEps, kTension, kMinArea);
}

std::pair<float, float> z_range(const mp::Part& part) {
    // Starting from plus and minus infinity lets the first vertex set both ends; a part without
    // triangles would return (inf, -inf). Every third float from index 2 is a height.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (std::size_t i = 2; i < part.triangles.size(); i += 3) {
        lo = std::min(lo, part.triangles[i]);
        hi = std::max(hi, part.triangles[i]);
    }
    return {lo, hi};
}

TEST(MakerCharmSetup, PlacesTheButtonAtTheMeanPixelPlusTheOffsets) {
    // Columns 10..109 and rows 20..99: mean column 59.5, mean row 59.5.
    const Mask body = picture({10, 20, 110, 100});
    struct Case {
        const char* name;
        double off_x, off_y;
        double x, y;  // mm from the canvas centre, y up
    };
    // An offset of 5 mm is 5 / 0.1 = 50 pixels. To the right, column 59.5 becomes 109.5 and x is
    // 4.95 mm; upwards, row 59.5 becomes 9.5 and y is 5.05 mm.
    const std::vector<Case> cases = {
        {"no offset", 0, 0, (59.5 - 60) * kPx, (60 - 59.5) * kPx},
        {"5 mm right is 50 pixels", 5, 0, (109.5 - 60) * kPx, (60 - 59.5) * kPx},
        {"5 mm up is 50 pixels towards row 0", 0, 5, (59.5 - 60) * kPx, (60 - 9.5) * kPx},
    };
    for (const Case& c : cases) {
        auto b = mc::setup(body, kSide, kSide, charm_values(c.off_x, c.off_y), kPx, nullptr);
        // Two things are checked: that the setup did not fail and that it found a button to place.
        // No button is a valid outcome, not an error.
        ASSERT_TRUE(b && *b) << c.name;
        EXPECT_NEAR((*b)->x, c.x, 1e-12) << c.name;
        EXPECT_NEAR((*b)->y, c.y, 1e-12) << c.name;
        EXPECT_TRUE((*b)->separate) << c.name;
    }

    const auto b = **mc::setup(body, kSide, kSide, charm_values(), kPx, nullptr);
    ASSERT_TRUE(b.socket);
    EXPECT_DOUBLE_EQ(b.depth, 2.2);
    // Radius (6 + 0.2) / 2 mm, counter-clockwise from the +x axis.
    ASSERT_EQ(b.socket->ring.size(), 64u);
    EXPECT_NEAR(b.socket->ring[0].x, b.x + 3.1, 1e-12);
    EXPECT_NEAR(b.socket->ring[0].y, b.y, 1e-12);
    EXPECT_NEAR(b.socket->ring[16].x, b.x, 1e-12);
    EXPECT_NEAR(b.socket->ring[16].y, b.y + 3.1, 1e-12);
    // The socket mask is the disc of 31 pixels around (59.5, 59.5), within the base mask.
    const auto disc = *maker::masks::disc(kSide, kSide, 59.5, 59.5, 31, nullptr);
    // Taking from the disc what lies outside the body leaves their overlap. Here the disc spans
    // about 28.5 to 90.5 both ways and the body contains it, so the overlap is the whole disc.
    EXPECT_EQ(b.socket->mask, mp::difference(disc, mp::difference(disc, body)));
}

TEST(MakerCharmSetup, LeavesOutWhatDoesNotFit) {
    Mask four(std::size_t{kSide} * kSide, 0), five = four, corners = four;
    // Index 500 is row 4, column 20, so these are four neighbouring pixels, one short of the
    // smallest mask that gets a button.
    for (std::size_t i = 0; i < 4; ++i) four[500 + i] = five[500 + i] = 1;
    five[504] = 1;
    // Five pixels at the corners: the socket around their mean covers none of them.
    for (std::size_t i : {std::size_t{0}, std::size_t{kSide - 1}, std::size_t{kSide} * (kSide - 1),
                          std::size_t{kSide} * kSide - 1, std::size_t{kSide} * 60 + 1})
        corners[i] = 1;
    // Too few pixels, or none at all, give a successful result holding no button; the fifth pixel
    // is what makes the difference.
    EXPECT_FALSE(*mc::setup(four, kSide, kSide, charm_values(), kPx, nullptr));
    EXPECT_FALSE(*mc::setup(Mask(std::size_t{kSide} * kSide, 0), kSide, kSide, charm_values(), kPx, nullptr));
    ASSERT_TRUE(*mc::setup(five, kSide, kSide, charm_values(), kPx, nullptr));

    // The mean is column 47.8, row 59.6. The nearest set pixel, at column 1, row 60, is almost 47
    // pixels away and the socket's radius is 31, so the button stays separate but has no socket.
    const auto apart = **mc::setup(corners, kSide, kSide, charm_values(), kPx, nullptr);
    EXPECT_TRUE(apart.separate);
    EXPECT_FALSE(apart.socket);
    // The mask has ample room for a socket here, so its absence comes from the joined setting
    // alone.
    const auto joined = **mc::setup(picture({10, 10, 110, 110}), kSide, kSide, charm_values(0, 0, "lien"), kPx, nullptr);
    EXPECT_FALSE(joined.separate);
    EXPECT_FALSE(joined.socket);

    // Cancellation is reported as a failure and not as "no button", even on the smallest mask that
    // would get one.
    EXPECT_EQ(mc::setup(five, kSide, kSide, charm_values(), kPx, std::make_shared<std::atomic<bool>>(true)).error(),
              maker::kCancelled);
    // Seven pixels can't fill a 120 by 120 canvas, so the size mismatch is refused as an invalid
    // mask.
    EXPECT_EQ(mc::setup(Mask(7, 1), kSide, kSide, charm_values(), kPx, nullptr).error(), maker::masks::kInvalidMask);
}

// A base builder over one mask, as the product assembly sets it up.
struct Fixture {
    // Must stay declared before regions: members are initialised in this order, and regions is
    // traced from this member after the constructor's argument has been moved into it.
    Mask mask;
    std::vector<Region> regions;
    std::optional<mc::Button> button;
    std::string color = "#123456", mode = "charm";
    common::CancelFlag cancel;

    Fixture(Mask m, const common::Json& values) : mask(std::move(m)), regions(traced(mask)) {
        button = *mc::setup(mask, kSide, kSide, values, kPx, nullptr);
    }
    // Made anew on each call, so a button, mode or cancel flag that a test changes after
    // construction is taken up by the next build.
    mp::Base base(mp::LegoBase lego = {}) const {
        return mp::Base{mask, regions, kSide, kSide, kPx, kEps, kTension, kMinArea, color, mode, button, cancel,
                        std::move(lego)};
    }
    std::vector<mp::Part> build(double z0, double z1) const {
        std::vector<mp::Part> parts;
        auto r = base()(parts, z0, z1);
        EXPECT_TRUE(r) << r.error();
        return parts;
    }
};

TEST(MakerProductBase, TheSocketLayerLeavesAtLeastATenthOfAMillimetreTwiceOver) {
    struct Case {
        const char* name;
        double thickness;
        const char* gan;
        std::vector<std::pair<std::string, std::pair<float, float>>> want;  // part name, z range
    };
    const std::string socket_layer = "Đế — lớp đáy có ổ chốt charm", slab = "Đế / thân";
    // The socket wants 2.2 mm. At 3.0 mm it gets that and 0.8 mm stays above it; at 2.3 mm the 0.2
    // mm roof comes first and the socket layer shrinks to 2.1 mm; at 0.24 mm only 0.04 mm would be
    // left, so the base is a single slab.
    const std::vector<Case> cases = {
        {"3.0 mm", 3.0, "roi", {{socket_layer, {0, 2.2f}}, {slab, {2.2f, 3.0f}}}},
        {"2.3 mm: the socket gives way to 0.2 mm of roof", 2.3, "roi", {{socket_layer, {0, 2.1f}}, {slab, {2.1f, 2.3f}}}},
        {"0.24 mm: too thin for a socket", 0.24, "roi", {{slab, {0, 0.24f}}}},
        {"a one-piece charm", 3.0, "lien", {{slab, {0, 3.0f}}}},
    };
    for (const Case& c : cases) {
        const Fixture f(picture({10, 10, 110, 110}), charm_values(0, 0, c.gan));
        const std::vector<mp::Part> parts = f.build(0, c.thickness);
        ASSERT_EQ(parts.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].name, c.want[i].first) << c.name;
            // The heights are compared as exact floats, and the second part starts at the very
            // value where the first one ends, so the layers meet without a gap.
            EXPECT_EQ(z_range(parts[i]), c.want[i].second) << c.name;
            EXPECT_EQ(parts[i].color, "#123456") << c.name;
            EXPECT_EQ(parts[i].role, "base") << c.name;
        }
    }
}

TEST(MakerProductBase, TheSocketRingIsAHoleOnlyWhereItLiesCleanlyInTheOutline) {
    struct Case {
        const char* name;
        Mask mask;
        double off_x;
        bool ring_as_hole;
    };
    // The socket's radius is 31 pixels. Shifted by 3 mm its centre is column 89.5, so it reaches
    // past the outline's edge near 110. The hole over columns 86 to 95 is crossed by the circle,
    // whose right side falls near column 90.
    const std::vector<Case> cases = {
        {"well inside", picture({10, 10, 110, 110}), 0, true},
        {"beside a hole of the outline", picture({10, 10, 110, 110}, {{15, 15, 22, 22}}), 0, true},
        {"partly outside", picture({10, 10, 110, 110}), 3, false},
        {"across a hole of the outline", picture({10, 10, 110, 110}, {{86, 55, 96, 65}}), 0, false},
        // A hole of the picture wholly inside the socket circle: taking the ring as a hole
        // would leave a hole inside a hole.
        {"around a small hole of the outline", picture({10, 10, 110, 110}, {{58, 58, 63, 63}}), 0, false},
    };
    for (const Case& c : cases) {
        const Fixture f(c.mask, charm_values(c.off_x));
        ASSERT_TRUE(f.button && f.button->socket) << c.name;
        // One region is required because the expected layer below adds the ring to the first
        // region only.
        ASSERT_EQ(f.regions.size(), 1u) << c.name;
        const std::vector<mp::Part> parts = f.build(0, 3);
        ASSERT_EQ(parts.size(), 2u) << c.name;

        std::vector<Region> layer = f.regions;
        layer[0].holes.push_back(f.button->socket->ring);
        // When the ring can't be used, the socket's pixels are taken out of the mask and the rest
        // is traced again, so the outline follows pixels instead of the exact circle.
        if (!c.ring_as_hole) layer = traced(mp::difference(f.mask, f.button->socket->mask));
        EXPECT_EQ(parts[0].triangles, *maker::mesh::extrude(layer, nullptr, 0, 2.2)) << c.name;
        // The upper slab is the original outline in every case; the socket never cuts through it.
        EXPECT_EQ(parts[1].triangles, *maker::mesh::extrude(f.regions, nullptr, 2.2, 3)) << c.name;
        // Equality alone would accept a broken solid if both sides had the same flaw, so the layer
        // is also checked to be closed.
        test_support::expect_closed(parts[0].triangles, std::string(c.name) + ": socket layer");
    }
}

TEST(MakerProductBase, LegoTilesTakeTheLegoBranchAndOtherModesOnePlainSlab) {
    struct Case {
        std::string mode;
        bool lego_called;
    };
    for (const Case& c : {Case{"lego", true}, Case{"keychain", false}, Case{"dia", false}}) {
        Fixture f(picture({10, 10, 110, 110}), charm_values());
        // Without a button there is no socket, so the mode alone decides which branch runs.
        f.button.reset();
        f.mode = c.mode;
        std::vector<std::pair<double, double>> calls;
        std::vector<mp::Part> parts;
        ASSERT_TRUE(f.base([&](std::vector<mp::Part>&, double z0, double z1) -> maker::Result<maker::Done> {
            calls.push_back({z0, z1});
            return maker::Done{};
        })(parts, 0.4, 2.4));
        using Calls = std::vector<std::pair<double, double>>;
        EXPECT_EQ(calls, (c.lego_called ? Calls{{0.4, 2.4}} : Calls{})) << c.mode;
        ASSERT_EQ(parts.size(), c.lego_called ? 0u : 1u) << c.mode;
        if (!c.lego_called) {
            EXPECT_EQ(z_range(parts[0]), (std::pair<float, float>{0.4f, 2.4f})) << c.mode;
        }
    }
    // The lego branch's failure is the base's failure.
    Fixture f(picture({10, 10, 110, 110}), charm_values());
    f.button.reset();
    f.mode = "lego";
    std::vector<mp::Part> parts;
    // The error text must come through unchanged, not wrapped or replaced by one of the base's
    // own.
    auto r = f.base([](std::vector<mp::Part>&, double, double) -> maker::Result<maker::Done> {
        return maker::fail("TOO_MANY_TRIANGLES");
    })(parts, 0, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "TOO_MANY_TRIANGLES");
}

TEST(MakerProductBase, ACancelledBuildStopsInTheTracing) {
    Fixture f(picture({10, 10, 110, 110}), charm_values());
    // Set after construction because the constructor traces and places the button without a flag;
    // the cancellation can then only be met inside the base build.
    f.cancel = std::make_shared<std::atomic<bool>>(true);
    std::vector<mp::Part> parts;
    auto r = f.base()(parts, 0, 3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), maker::kCancelled);
    // A cancelled build leaves no half-finished part behind in the caller's list.
    EXPECT_TRUE(parts.empty());
}

}  // namespace
