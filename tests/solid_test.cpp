// The solid-modelling layer on its own: what the manifold-3d comparison cannot show (exact
// quarter turns, segment counts, orientation, empty inputs), the solids' volumes and closed
// meshes, the rewriting of differences, and cancellation before and inside a boolean.
#include "solid/cross_section.hpp"
#include "solid/solid.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

using solid::CrossSection;
using solid::Solid;
using solid::Status;

// Flattens an indexed mesh into nine floats per triangle. Each vertex takes num_prop consecutive
// values, of which the first three are its position: with a stride of 3, vertex 2 occupies entries
// 6 to 8.
std::vector<float> floats(const solid::MeshGL64& mesh) {
    std::vector<float> out;
    for (std::uint64_t i : mesh.tri_verts)
        for (int k = 0; k < 3; ++k) out.push_back(static_cast<float>(mesh.vert_properties[i * mesh.num_prop + k]));
    return out;
}

// Takes two opposite corners, the smaller one first. The uncentred square starts at the origin and
// is extruded up from z = 0, so moving by the first corner puts the box in place.
Solid box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return Solid::extrude(CrossSection::square(x1 - x0, y1 - y0, false), z1 - z0).translate(x0, y0, z0);
}

TEST(CrossSection, EmptyInputsGiveEmptySections) {
    EXPECT_TRUE(CrossSection().is_empty());
    EXPECT_TRUE(CrossSection(solid::Polygons{}).is_empty());
    EXPECT_TRUE(CrossSection(solid::Polygons{{{0, 0}, {1, 0}}}).is_empty()) << "a ring of two points";
    EXPECT_TRUE(CrossSection(solid::Polygons{{{0, 0}, {1, 1}, {2, 2}}}).is_empty()) << "collinear";
    EXPECT_TRUE(CrossSection::circle(0, 48).is_empty());
    EXPECT_TRUE(CrossSection::circle(-1, 48).is_empty());
    EXPECT_TRUE(CrossSection::square(0, 0, true).is_empty());
    EXPECT_TRUE(CrossSection::hull({{0, 0}, {1, 1}, {2, 2}, {1, 1}}).is_empty());
    // The square reaches only 1 from its centre, so an inset of 1.5 consumes it.
    EXPECT_TRUE(CrossSection::square(2, 2, true).offset(-1.5, solid::JoinType::Round, 2, 48).is_empty());
    EXPECT_TRUE(Solid::extrude(CrossSection(), 5).is_empty());
    EXPECT_TRUE(Solid::extrude(CrossSection::square(1, 1, true), 0).is_empty());
    // An empty solid counts as a valid result, not as an error.
    EXPECT_EQ(Solid().status(), Status::NoError);
}

TEST(CrossSection, CirclesAndRoundOffsetsTakeTheirSegmentCounts) {
    const CrossSection disc = CrossSection::circle(8, 96);
    ASSERT_EQ(disc.num_contour(), 1u);
    const solid::SimplePolygon ring = disc.to_polygons()[0];
    EXPECT_EQ(ring.size(), 96u);
    // A regular n-gon has the area n/2 · r² · sin(2π/n); here 48 · 64 · sin(2π/96) is about
    // 200.92, against 201.06 for the true circle.
    EXPECT_NEAR(disc.area(), 48 * 64 * std::sin(2 * std::numbers::pi / 96), 1e-6);
    EXPECT_TRUE(std::find(ring.begin(), ring.end(), solid::Vec2{8, 0}) != ring.end()) << "first corner on the x axis";
    // Compared without tolerance: a plain cosine of a quarter turn gives about 6e-17 instead of 0
    // and would not match.
    EXPECT_TRUE(std::find(ring.begin(), ring.end(), solid::Vec2{0, 8}) != ring.end()) << "a quarter of the way round, exactly";
    // Growing a tiny square by r puts a whole round join's worth of corners around it.
    const CrossSection grown = CrossSection::square(1e-3, 1e-3, true).offset(2, solid::JoinType::Round, 2, 48);
    ASSERT_EQ(grown.num_contour(), 1u);
    // Each of the four corners gets a quarter round of 12 segments, hence 13 points, which makes
    // 52. The tolerance allows for points that are merged.
    EXPECT_NEAR(static_cast<double>(grown.to_polygons()[0].size()), 48 + 4, 4);
    // The tiny square adds about 0.008 (its perimeter of 0.004 times the radius 2), which the
    // tolerance of 0.01 covers.
    EXPECT_NEAR(grown.area(), 24 * 4 * std::sin(2 * std::numbers::pi / 48), 0.01) << "a 48-gon of radius 2";
}

TEST(CrossSection, ContoursRunCounterClockwiseAndHolesClockwise) {
    // Rings given the wrong way round come out the right way.
    const CrossSection holed(solid::Polygons{{{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}},
                             solid::FillRule::EvenOdd);
    ASSERT_EQ(holed.num_contour(), 2u);
    int outer = 0, hole = 0;
    // A positive signed area means counterclockwise. The outer ring was given clockwise and the
    // hole counterclockwise, so both had to be reversed.
    for (const auto& ring : holed.to_polygons()) (solid::signed_area(ring) > 0 ? outer : hole)++;
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(hole, 1);
    EXPECT_DOUBLE_EQ(holed.area(), 100 - 16);
}

TEST(CrossSection, QuarterTurnsMoveCornersExactly) {
    const CrossSection square = CrossSection::square(2, 4, false).translate({1, 3});
    const solid::Polygons turned = square.rotate(90).to_polygons();
    ASSERT_EQ(turned.size(), 1u);
    for (const solid::Vec2& p : turned[0]) {
        // (x, y) -> (-y, x): x in [-7, -3], y in [1, 3], every value a whole number
        EXPECT_EQ(p.x, std::round(p.x));
        EXPECT_EQ(p.y, std::round(p.y));
        EXPECT_TRUE(p.x == -7 || p.x == -3) << p.x;
        EXPECT_TRUE(p.y == 1 || p.y == 3) << p.y;
    }
    // Equality of the ring lists covers the starting corner and the order as well, so equivalent
    // angles must give identical output, not just the same shape.
    EXPECT_EQ(square.rotate(-270).to_polygons(), turned);
    EXPECT_EQ(square.rotate(360).to_polygons(), square.to_polygons());
}

TEST(CrossSection, SimplifyDropsSliversAndNearlyStraightCorners) {
    solid::SimplePolygon wavy;
    for (int i = 0; i <= 100; ++i) wavy.push_back({i * 0.1, 0.001 * std::sin(i)});  // a bottom edge that wobbles by 1 um
    wavy.push_back({10, 5});
    wavy.push_back({0, 5});
    // At 0.003 high it is below the epsilon of 0.005, as is the 0.001 wobble of the other ring's
    // bottom edge.
    const solid::SimplePolygon sliver = {{20, 0}, {30, 0}, {30, 0.003}, {20, 0.003}};
    const CrossSection simplified = CrossSection(solid::Polygons{wavy, sliver}).simplify(0.005);
    ASSERT_EQ(simplified.num_contour(), 1u) << "the sliver, thinner than epsilon, is gone";
    // The ideal result is a rectangle of four corners; one leftover point on the wavy edge is
    // tolerated.
    EXPECT_LE(simplified.to_polygons()[0].size(), 5u);
    EXPECT_NEAR(simplified.area(), 50, 0.02);
}

TEST(Solid, ExtrusionsAreClosedAndHoldTheirVolume) {
    const CrossSection holed(solid::Polygons{{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}}});
    const Solid prism = Solid::extrude(holed, 3);
    EXPECT_EQ(prism.status(), Status::NoError);
    // The section is 10 × 10 less a 4 × 4 hole, 84 in area, so a height of 3 gives 252.
    EXPECT_NEAR(prism.volume(), 84 * 3, 1e-9);
    // Checks the mesh after rounding to float, which is why its result is compared with 0.01
    // instead of 1e-9.
    const double checked = testing_support::expect_printable(floats(prism.mesh()), "holed prism");
    EXPECT_NEAR(checked, 252, 0.01);
    // Moving and turning keep the volume; a quarter turn about y lays the prism on its side exactly.
    const Solid turned = prism.translate(1, 2, 3).rotate(0, -90, 0);
    EXPECT_NEAR(turned.volume(), 252, 1e-9);
    // All inputs are whole numbers and the turn is a quarter, so any fractional coordinate would
    // reveal rounding in the rotation.
    for (std::size_t i = 0; i < turned.mesh().vert_properties.size(); ++i) {
        const double v = turned.mesh().vert_properties[i];
        EXPECT_EQ(v, std::round(v)) << "coordinate " << i;
    }
}

TEST(Solid, ContoursThatTouchAtACornerStillMakeAClosedSolid) {
    struct Case {
        const char* name;
        solid::Polygons rings;
        int parts;
    };
    const std::vector<Case> cases = {
        {"two squares corner to corner", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}, 2},
        {"a hole touching its outer ring", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0}, {2, 1}, {1, 2}}}, 1},
    };
    for (const Case& c : cases) {
        // Even-odd filling turns the second ring of the touching case into a hole: 16 less a
        // triangle of 1.5 leaves 14.5, so the prism holds about 29.
        const CrossSection section(c.rings, solid::FillRule::EvenOdd);
        const Solid prism = Solid::extrude(section, 2);
        ASSERT_EQ(prism.status(), Status::NoError) << c.name;
        EXPECT_NEAR(prism.volume(), section.area() * 2, 0.05) << c.name << ": a thousandth of a millimetre thinner";
        // The squares that meet at a corner must count as two separate parts, while the pierced
        // square stays one.
        testing_support::expect_printable(floats(prism.mesh()), c.name, c.parts);
    }
}

TEST(Solid, BooleansTable) {
    // The first two boxes hold 64 each and share a cube of 2 × 2 × 2 = 8, the source of most
    // volumes in the table. The third touches neither. In the difference of a union, each bar cuts
    // 4 × 2 × 2 = 16 out of the first box and the bars share 8, so 24 goes and 40 remains.
    const Solid a = box(0, 0, 0, 4, 4, 4), b = box(2, 2, 2, 6, 6, 6), far = box(10, 0, 0, 11, 1, 1);
    struct Case {
        const char* name;
        Solid solid;
        double volume;
        int parts;
    };
    const std::vector<Case> cases = {
        {"union of overlapping boxes", a + b, 64 + 64 - 8, 1},
        {"difference of overlapping boxes", a - b, 64 - 8, 1},
        {"intersection of overlapping boxes", a ^ b, 8, 1},
        {"union of boxes apart", a + far, 65, 2},
        {"difference with a box apart", a - far, 64, 1},
        {"intersection with a box apart", a ^ far, 0, 0},
        {"boxes sharing a face", box(0, 0, 0, 1, 1, 1) + box(1, 0, 0, 2, 1, 1), 2, 1},
        {"a batch union", Solid::batch_boolean({a, b, far}, solid::OpType::Add), 120 + 1, 2},
        // A - (B + C) is taken away piece by piece; the result is the same solid.
        {"difference of a union", a - (box(-1, 1, 1, 5, 3, 3) + box(1, -1, 1, 3, 5, 3)), 64 - (16 + 16 - 8), 1},
        {"hull of two boxes", (box(0, 0, 0, 1, 1, 1) + box(3, 0, 0, 4, 1, 1)).hull(), 4, 1},
        {"hull of a flat set", Solid::extrude(CrossSection::square(1, 1, false), 1e-12).hull(), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.solid.status(), Status::NoError) << c.name;
        EXPECT_NEAR(c.solid.volume(), c.volume, 1e-6) << c.name;
        // Rows with no parts expect a solid without volume, so there is no mesh to examine.
        if (c.parts == 0) {
            EXPECT_LT(c.solid.volume(), 1e-9) << c.name;
            continue;
        }
        const double checked = testing_support::expect_printable(floats(c.solid.mesh()), c.name, c.parts);
        // The tolerance grows with the solid, one thousandth of its volume, because these
        // coordinates were narrowed to float.
        EXPECT_NEAR(checked, c.volume, 1e-3 * c.volume) << c.name;
    }
}

TEST(Solid, StatusNamesAreTheLibrarysOwn) {
    EXPECT_EQ(solid::describe(Status::NotManifold), "manifold3d status: NotManifold");
    EXPECT_EQ(solid::describe(Status::ResultTooLarge), "manifold3d status: ResultTooLarge");
    EXPECT_EQ(solid::describe(Status::Cancelled), "manifold3d status: Cancelled");
    EXPECT_EQ(solid::status_name(Status::NoError), "NoError");
}

TEST(Solid, ACancelledContextStopsTheEvaluationAndLeavesNothingBehind) {
    // Building the difference evaluates nothing yet; the work happens when a status, mesh or
    // volume is asked for. That is why a context attached afterwards can still stop it.
    const Solid cut = box(0, 0, 0, 4, 4, 4) - box(2, 2, 2, 6, 6, 6);
    auto cancelled = std::make_shared<solid::ExecutionContext>();
    cancelled->cancel();
    EXPECT_TRUE(cancelled->cancelled());
    EXPECT_EQ(cut.with_context(cancelled).status(), Status::Cancelled);
    EXPECT_TRUE(cut.with_context(cancelled).mesh().tri_verts.empty());
    // The stopped evaluation was not kept: under a live context the same solid evaluates.
    const Solid live = cut.with_context(std::make_shared<solid::ExecutionContext>());
    EXPECT_EQ(live.status(), Status::NoError);
    EXPECT_NEAR(live.volume(), 56, 1e-9);
    // Once evaluated, the result is kept, whatever context asks later.
    EXPECT_EQ(cut.with_context(cancelled).status(), Status::NoError);
}

// A corefinement of two crossing stars of 2000 corners takes tens of seconds; a cancel from
// another thread must end it from inside, long before it would finish.
TEST(Solid, ACancelReachesInsideACorefinement) {
    solid::SimplePolygon star;
    constexpr int kCorners = 2000;
    for (int i = 0; i < kCorners; ++i) {
        // Even corners lie at radius 9 and odd ones at 8, which gives the extruded star 2000
        // narrow side faces.
        const double a = 2 * std::numbers::pi * i / kCorners, r = i % 2 ? 8 : 9;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const Solid a = Solid::extrude(CrossSection(solid::Polygons{star}), 10);
    // Turned about x, the second star runs along y from -5 to 5 with its axis at z = 5, so it
    // crosses the first one, which spans z from 0 to 10, at mid-height.
    const Solid b = a.rotate(90, 0, 0).translate(0, 5, 5);
    // Asking for both statuses evaluates the operands up front, so the worker's time goes into the
    // difference alone.
    ASSERT_EQ(a.status(), Status::NoError);
    ASSERT_EQ(b.status(), Status::NoError);
    auto context = std::make_shared<solid::ExecutionContext>();
    const Solid cut = (a - b).with_context(context);
    // Starts with a value other than the expected one, so the test can't pass unless the worker
    // stores its result. It is read only after the join, so the two threads never access it at
    // once.
    Status status = Status::NoError;
    std::thread worker([&] { status = cut.status(); });
    // Gives the worker time to get into the boolean. A cancel before that would only repeat the
    // case of a context that is already cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    context->cancel();
    worker.join();
    EXPECT_EQ(status, Status::Cancelled);
}

}  // namespace
