// The hanging hole: where it runs, the warnings of its walls, its chamfers, the placements
// tried when a mesh is not closed, and the weld check that decides it.
#include "charm/charm.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using common::Json;
using testing_support::charm_input;
using testing_support::charm_parameters;
using testing_support::rectangle;

// Bores holes through single charms and checks them by measured volumes, heights and warning
// lists. build_one turns a glyph and its settings into a Built, and body_volume hands the first
// part, the body, to volume. Tests subtract two volumes whose settings differ in one field, so
// that only the tunnel or its chamfers remain. The test of the weld check needs no charm: it edits
// the corners of a small tetrahedron and asks mesh_closed about the result.
struct Built {
    std::vector<keycap::Part> parts;
    std::vector<std::string> warnings;
    std::string error;
};

// Each call gets its own context and a cancel flag that stays false, so one build cannot stop
// another. A refusal comes back as text in error with both lists empty; success leaves error
// empty, and only then may a caller index parts.
Built build_one(const keycap::Glyph& glyph, const Json& parameters) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto context = std::make_shared<solid::ExecutionContext>();
    const charm::Input input = charm_input(parameters, {glyph});
    fonts::Result<charm::Charm> made = charm::charm(glyph, input, cancel, context);
    if (!made) return {{}, {}, made.error()};
    return {made->parts, made->warnings, ""};
}

// Sums a · (b × c) over the triangles, six times the signed volume of the tetrahedron each one
// spans with the origin. The triangles must form a closed mesh wound outwards, or the sum means
// nothing. For tetrahedron() below, the three faces through the origin add 0 and the face b, c, d
// adds 1, so the result is 1/6.
double volume(const std::vector<float>& t) {
    double six = 0;
    // Nine floats make one triangle; the bound skips an incomplete tail instead of reading past
    // the end.
    for (std::size_t i = 0; i + 9 <= t.size(); i += 9)
        six += t[i] * (t[i + 4] * t[i + 8] - t[i + 5] * t[i + 7]) - t[i + 1] * (t[i + 3] * t[i + 8] - t[i + 5] * t[i + 6]) +
               t[i + 2] * (t[i + 3] * t[i + 7] - t[i + 4] * t[i + 6]);
    return six / 6;
}

// Uses EXPECT rather than ASSERT because a fatal assertion may only stand in a function returning
// void. A refused build is therefore reported here and goes on as a volume of 0, which usually
// upsets the caller's comparison too.
double body_volume(const keycap::Glyph& glyph, const Json& parameters) {
    const Built b = build_one(glyph, parameters);
    EXPECT_EQ(b.error, "");
    return b.parts.empty() ? 0 : volume(b.parts[0].triangles);
}

const keycap::Glyph kBar{"A", {{rectangle(-8, -2, 8, 2), {}}}};  // a letter 16 wide and 4 deep

// The legend of the inlaid rows is 1 deep in a body of 8, so the pocket floor lies at 7. A hole of
// d 5.6 reaches 4 + 2.8 = 6.8, only 0.2 below it, while the default top of 6 leaves a full
// millimetre.
TEST(CharmHole, WarningsOfTheWallsAndThePocket) {
    using charm::kHoleMissesBody;
    using charm::kHoleNearBed;
    using charm::kPocketTouchesHole;
    using charm::kRoofTooThin;
    const keycap::Glyph letter{"A", {{rectangle(-4, -4, 4, 4), {}}}};
    struct Case {
        const char* name;
        Json parameters;
        std::vector<std::string> warnings;
    };
    // A round hole spans day / 2 ± d / 2: day 4 and d 3.2 give 2 ± 1.6, so 0.4 mm stays below and
    // above, and both warnings come. The tip of a drop stands d / 2 · √2 over the axis: in 8 mm it
    // reaches 4 + 2.83 = 6.83 and leaves 1.17, in 6.5 mm it reaches 6.08 and leaves 0.42.
    const std::vector<Case> cases = {
        {"the default hole, z 2 to 6", charm_parameters("noi", 14, nullptr), {}},
        {"a thin body: bottom 0.4, top 3.6", charm_parameters("noi", 14, {{"day", 4}, {"lo", {{"d", 3.2}}}}), {kHoleNearBed, kRoofTooThin}},
        {"inlaid: pocket floor 7 above a top of 6", charm_parameters("kham", 14, nullptr), {}},
        {"inlaid: a top of 6.8 nears the floor", charm_parameters("kham", 14, {{"lo", {{"d", 5.6}}}}), {kPocketTouchesHole}},
        {"a drop in 8 mm: roof 1.17", charm_parameters("noi", 14, {{"lo", {{"hinh", "giot"}}}}), {}},
        {"a drop in 7 mm: roof 0.67", charm_parameters("noi", 14, {{"day", 7}, {"lo", {{"hinh", "giot"}}}}), {}},
        {"a drop in 6.5 mm: roof 0.42", charm_parameters("noi", 14, {{"day", 6.5}, {"lo", {{"hinh", "giot"}}}}), {kRoofTooThin}},
        {"lowered towards the bed", charm_parameters("noi", 14, {{"lo", {{"lechZ", -1.5}}}}), {kHoleNearBed}},
        {"a standing slot", charm_parameters("noi", 14, {{"lo", {{"slot", 3}, {"huongSlot", "doc"}}}}), {kHoleNearBed, kRoofTooThin}},
        {"a lying slot keeps the walls", charm_parameters("noi", 14, {{"lo", {{"slot", 3}}}}), {}},
        {"beside a disc", charm_parameters("noi", 14, {{"dang", "tron"}, {"lo", {{"lech", 11}}}}), {kHoleMissesBody}},
    };
    for (const Case& c : cases) {
        const Built b = build_one(letter, c.parameters);
        ASSERT_EQ(b.error, "") << c.name;
        // Whole lists are compared, so an extra warning, a repeated one or a changed order fails
        // too: the bed warning stands before the roof warning.
        EXPECT_EQ(b.warnings, c.warnings) << c.name;
    }
}

TEST(CharmHole, TheDefaultHoleRunsAlongXAtMidThickness) {
    const Json plain = charm_parameters("noi", 14, {{"lo", {{"d", 0}}}});
    // With vat 0 the mouths are not widened, so the volume lost to the hole is the bare tunnel and
    // can be computed by hand.
    const Json bored = charm_parameters("noi", 14, {{"lo", {{"vat", 0}}}});
    const Built b = build_one(kBar, bored);
    ASSERT_EQ(b.error, "");
    EXPECT_TRUE(b.warnings.empty());
    // A regular 48-gon has the area 48 / 2 · r² · sin(2π / 48), which is about 12.53 for r = 2.
    // Over a length of 19.2 that makes about 240.6 cubic millimetres.
    testing_support::expect_printable(b.parts[0].triangles, "bar with a hole");
    // The tunnel's 48-gon of radius 2 crosses the whole body, 16 + 2 * 1.6 long.
    const double tunnel = 24 * 4 * std::sin(2 * std::acos(-1.0) / 48) * (16 + 3.2);
    EXPECT_NEAR(body_volume(kBar, plain) - volume(b.parts[0].triangles), tunnel, 0.01 * tunnel);
    // The start values lie far outside the body, so a body without any corner between its two
    // faces fails both checks below.
    double lowest = 1e9, highest = -1e9;
    for (std::size_t i = 2; i < b.parts[0].triangles.size(); i += 3) {
        const float z = b.parts[0].triangles[i];
        // Leaves out the corners on the bottom at 0 and on the top at 8; what remains belongs to
        // the tunnel. Its 48-gon has corners exactly below and above the axis, so the extremes are
        // 4 - 2 and 4 + 2.
        if (z > 0.01f && z < 7.99f) {
            lowest = std::min<double>(lowest, z);
            highest = std::max<double>(highest, z);
        }
    }
    EXPECT_NEAR(lowest, 2, 1e-4);
    EXPECT_NEAR(highest, 6, 1e-4);
}

TEST(CharmHole, NoHoleAndHolesThatMissLeaveTheBodyWhole) {
    const Json plain = charm_parameters("noi", 14, {{"dang", "tron"}, {"lo", {{"d", 0}}}});
    const Built none = build_one(kBar, plain);
    ASSERT_EQ(none.error, "");
    EXPECT_TRUE(none.warnings.empty());
    const double whole = volume(none.parts[0].triangles);
    // A 96-gon of radius 10 and 8 mm thick, about 2511.5 cubic millimetres. The polygon formula is
    // needed because a true circle would be about 0.07 percent larger, which eats most of the
    // tolerance of 0.1 percent.
    const double disc = 48 * 100 * std::sin(2 * std::acos(-1.0) / 96) * 8;
    EXPECT_NEAR(whole, disc, 1e-3 * disc);
    // The axis runs 10.5 from the centre, past the radius of 10, yet a hole of radius 2 would
    // still reach in to 8.5. The equal volume shows that the axis decides: a line that misses the
    // body cuts nothing, not even a groove in its rim.
    EXPECT_NEAR(body_volume(kBar, charm_parameters("noi", 14, {{"dang", "tron"}, {"lo", {{"lech", -10.5}}}})), whole, 1e-6 * whole);
}

// Each difference is taken between bodies that agree in everything but vat, so the tunnel cancels
// out and only the material cut away at the mouths is left.
TEST(CharmHole, ChamfersWidenEveryMouthUnlessTheIntervalIsShort) {
    const Json no_chamfer = charm_parameters("noi", 14, {{"le", 0}, {"lo", {{"vat", 0}}}});
    const Json tiny_chamfer = charm_parameters("noi", 14, {{"le", 0}, {"lo", {{"vat", 0.05}}}});
    const Json chamfer = charm_parameters("noi", 14, {{"le", 0}});
    // One piece: a chamfer at each of its two mouths; two pieces on the line: four.
    const keycap::Glyph one{"A", {{rectangle(-4, -3, 4, 3), {}}}};
    const keycap::Glyph two = testing_support::two_pieces("B", 12);
    const double one_mouths = body_volume(one, no_chamfer) - body_volume(one, chamfer);
    // Both sides carry the same le and han; changing either on one side alone would mix a
    // difference in the body's outline into the chamfers.
    const double two_mouths = body_volume(two, charm_parameters("noi", 14, {{"le", 0}, {"han", 0}, {"lo", {{"vat", 0}}}})) -
                              body_volume(two, charm_parameters("noi", 14, {{"le", 0}, {"han", 0}}));
    EXPECT_GT(one_mouths, 1);
    EXPECT_NEAR(two_mouths, 2 * one_mouths, 0.05 * one_mouths);
    EXPECT_DOUBLE_EQ(body_volume(one, tiny_chamfer), body_volume(one, no_chamfer)) << "a chamfer of 0.05 is none";
    // A body 0.25 across: c = 0.25 / 3 < 0.1, so the interval gets no chamfer.
    const keycap::Glyph thin{"C", {{rectangle(-0.125, -4, 0.125, 4), {}}}};
    EXPECT_DOUBLE_EQ(body_volume(thin, chamfer), body_volume(thin, no_chamfer));
}

// Two arms half a millimetre apart: the exit mouth of the one and the entry mouth of the other
// overlap in the gap, and the cutter still comes out as one closed mesh.
TEST(CharmHole, MouthsThatOverlapInANarrowGapStillCutCleanly) {
    // The tunnel runs at y = 0 and meets the arms from -4 to -0.25 and from 0.25 to 4. The strip
    // that joins them lies between y = -3 and -2.9, outside the reach of a hole of radius 2, so it
    // keeps the outline in one piece without filling the gap at the tunnel.
    const keycap::Glyph arms{"U", {{{{-4, -3}, {4, -3}, {4, 3}, {0.25, 3}, {0.25, -2.9}, {-0.25, -2.9}, {-0.25, 3}, {-4, 3}}, {}}}};
    for (const char* hole : {"tron", "giot"}) {
        SCOPED_TRACE(hole);
        const Built chamfered = build_one(arms, charm_parameters("noi", 14, {{"le", 0}, {"han", 0}, {"lo", {{"hinh", hole}}}}));
        ASSERT_EQ(chamfered.error, "");
        // front() is evaluated only when the expectation fails, which means the list holds at
        // least one warning.
        EXPECT_TRUE(chamfered.warnings.empty()) << chamfered.warnings.front();
        ASSERT_FALSE(chamfered.parts.empty());
        EXPECT_TRUE(charm::mesh_closed(chamfered.parts[0].triangles));
        const double plain =
            body_volume(arms, charm_parameters("noi", 14, {{"le", 0}, {"han", 0}, {"lo", {{"hinh", hole}, {"vat", 0}}}}));
        // A closed mesh alone could also come from a cutter that lost its chamfers, so more than 1
        // cubic millimetre must be gone compared with the plain tunnel.
        EXPECT_LT(volume(chamfered.parts[0].triangles), plain - 1);
    }
}

TEST(CharmHole, TheAngleTurnsTheHoleInThePlaneOfTheLetter) {
    // Along x the tunnel crosses 16 mm of the bar, turned by 90 degrees only 4.
    const double plain = body_volume(kBar, charm_parameters("noi", 14, {{"le", 0}, {"lo", {{"d", 0}}}}));
    const double along = plain - body_volume(kBar, charm_parameters("noi", 14, {{"le", 0}, {"lo", {{"vat", 0}}}}));
    const double across = plain - body_volume(kBar, charm_parameters("noi", 14, {{"le", 0}, {"lo", {{"vat", 0}, {"goc", 90}}}}));
    // The section is about 12.53, so the two expected losses are about 200.5 along the bar and
    // 50.1 across it. With le 0 the body is as wide and deep as the bar itself, and no border adds
    // to the lengths.
    const double section = 24 * 4 * std::sin(2 * std::acos(-1.0) / 48);
    EXPECT_NEAR(along, section * 16, 0.01 * section * 16);
    EXPECT_NEAR(across, section * 4, 0.01 * section * 4);
    const Built turned = build_one(kBar, charm_parameters("noi", 14, {{"lo", {{"goc", 90}}}}));
    testing_support::expect_printable(turned.parts[0].triangles, "hole across the bar");
}

TEST(CharmHole, AMeshThatNeverClosesWarnsOnceAfterTheLastPlacement) {
    // A hugging body without border around an inlaid "i": the pocket's walls nearly meet the
    // body's, and the slivers between them weld shut at four decimals, whichever placement.
    const auto letters = testing_support::font_glyphs("i");
    ASSERT_EQ(letters.size(), 1u);
    const Built b = build_one(letters[0], charm_parameters("kham", 14, {{"le", 0}, {"han", 0}, {"lo", {{"goc", 37}, {"vat", 1.2}}}}));
    // An open mesh does not refuse the charm: the build succeeds, and the warning is the one sign
    // of it.
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.warnings, std::vector<std::string>{charm::kMeshOpen});
}

// Four faces wound outwards, 36 floats in all. Each edge is walked once in each direction by its
// two faces, as a closed mesh needs. The inner arrays hold pointers to a, b, c and d, not copies,
// so the corners must outlive the loop.
std::vector<float> tetrahedron() {
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {0, 0, 1};
    std::vector<float> out;
    for (const auto& tri : {std::array{a, c, b}, std::array{a, b, d}, std::array{a, d, c}, std::array{b, c, d}})
        for (const float* p : tri) out.insert(out.end(), p, p + 3);
    return out;
}

TEST(CharmHole, TheMeshCheckWeldsCornersAtFourDecimals) {
    EXPECT_TRUE(charm::mesh_closed({})) << "an empty mesh is closed";
    std::vector<float> t = tetrahedron();
    EXPECT_TRUE(charm::mesh_closed(t));
    struct Case {
        const char* name;
        std::size_t index;  // a coordinate of the first triangle's first corner, (0, 0, 0)
        float value;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"moved by 0.00004: still the same corner", 0, 0.00004f, true},
        {"moved by 0.00006: another corner", 0, 0.00006f, false},
        {"moved by -0.00004: -0.0000 is not 0.0000", 0, -0.00004f, false},
        {"negative zero is not zero either", 1, -0.0f, false},
    };
    for (const Case& c : cases) {
        std::vector<float> moved = t;
        // Changes one of the three copies of corner a and leaves the other two at zero. If the
        // moved copy reads differently at four decimals, the first triangle no longer shares that
        // corner with its neighbours.
        moved[c.index] = c.value;
        EXPECT_EQ(charm::mesh_closed(moved), c.closed) << c.name;
    }
    // 0.03125 lies halfway between 0.0312 and 0.0313 and goes to the even one.
    std::vector<float> ties = t, other = t;
    // Moves every corner at x = 0 together, so the shape stays closed and only the later edit of
    // other[0] can open it. 0.03125 is 1/32, which a float holds exactly, so this is a true tie.
    for (std::size_t i = 0; i < ties.size(); ++i)
        if (ties[i] == 0 && i % 3 == 0) ties[i] = 0.03125f, other[i] = 0.03125f;
    other[0] = 0.03124f;
    EXPECT_TRUE(charm::mesh_closed(other)) << "0.03124 and 0.03125 both read 0.0312";
    other[0] = 0.03126f;
    EXPECT_FALSE(charm::mesh_closed(other)) << "0.03126 reads 0.0313";
    // A missing face opens it; a degenerate extra triangle is passed over.
    EXPECT_FALSE(charm::mesh_closed({t.begin(), t.end() - 9}));
    std::vector<float> with_sliver = t;
    // The first two corners both read 0.0000 in x and weld into one, so the triangle has only two
    // different corners left.
    with_sliver.insert(with_sliver.end(), {0, 0, 0, 0.00001f, 0, 0, 1, 0, 0});
    EXPECT_TRUE(charm::mesh_closed(with_sliver));
}

}  // namespace
