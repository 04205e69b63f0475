// One charm from one glyph: the body kinds and their sizes, the two modes and the turn-over, the
// parts, the failures, and the triangle export with its limit.
#include "charm/charm.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using common::Json;
using testing_support::charm_input;
using testing_support::charm_parameters;

// (x, y) is the centre, not a corner: side 4 at (1, 2) covers x from -1 to 3 and y from 0 to 4.
// The empty list after the outline means that it has no holes.
keycap::Glyph square_glyph(const std::string& name, double side, double x = 0, double y = 0) {
    return {name, {{testing_support::rectangle(x - side / 2, y - side / 2, x + side / 2, y + side / 2), {}}}};
}

// Holds either outcome in one value: after a failure error is set and both lists are empty, after
// a success error is "". Tests therefore check error before they index parts.
struct Built {
    std::vector<keycap::Part> parts;
    std::vector<std::string> warnings;
    std::string error;
};

// A caller passes a flag or a context only to test cancelling; otherwise each build gets fresh,
// unset ones, so no build can stop another.
Built build_one(const keycap::Glyph& glyph, const Json& parameters, common::CancelFlag cancel = nullptr,
                std::shared_ptr<solid::ExecutionContext> context = nullptr) {
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    if (!context) context = std::make_shared<solid::ExecutionContext>();
    const charm::Input input = charm_input(parameters, {glyph});
    fonts::Result<charm::Charm> made = charm::charm(glyph, input, cancel, context);
    if (!made) return {{}, {}, made.error()};
    return {made->parts, made->warnings, ""};
}

// Sums six times the signed tetrahedron volumes and divides once at the end. Doubles keep the
// rounding of many float products small. An empty list gives 0, and faces wound inwards would give
// a negative volume.
double volume(const std::vector<float>& t) {
    double six = 0;
    for (std::size_t i = 0; i + 9 <= t.size(); i += 9)
        six += t[i] * (t[i + 4] * t[i + 8] - t[i + 5] * t[i + 7]) - t[i + 1] * (t[i + 3] * t[i + 8] - t[i + 5] * t[i + 6]) +
               t[i + 2] * (t[i + 3] * t[i + 7] - t[i + 4] * t[i + 6]);
    return six / 6;
}

// A hole diameter of 0 leaves the hole out, so the body is a plain extrusion whose size and volume
// can be worked out by hand.
const Json kNoHole = {{"d", 0}};

TEST(CharmSolid, BodyKindsAndTheirSizes) {
    struct Case {
        const char* name;
        Json shape;
        double size;
        double across;  // the body's width and depth
    };
    // Discs and squares measure size + 6 whatever the letter, so 14 gives 20. The hugging body
    // ignores size and follows the 4 mm letter, with a border of 1.6 on both sides: 4 + 3.2 = 7.2.
    const std::vector<Case> cases = {
        {"a disc size + 6 across", {{"dang", "tron"}, {"lo", kNoHole}}, 10, 16},
        {"a sharp square size + 6 across", {{"dang", "vuong"}, {"boGoc", 0}, {"lo", kNoHole}}, 14, 20},
        {"a rounded square", {{"dang", "vuong"}, {"boGoc", 3}, {"lo", kNoHole}}, 14, 20},
        {"a corner radius beyond the half side: almost a disc", {{"dang", "vuong"}, {"boGoc", 20}, {"lo", kNoHole}}, 3, 9},
        {"a hugging body: the letter and its border", {{"le", 1.6}, {"lo", kNoHole}}, 14, 4 + 3.2},
    };
    for (const Case& c : cases) {
        const Built b = build_one(square_glyph("A", 4), charm_parameters("noi", c.size, c.shape));
        ASSERT_EQ(b.error, "") << c.name;
        ASSERT_EQ(b.parts.size(), 2u) << c.name;
        const keycap::Bounds body = keycap::bounds_of({b.parts[0]});
        EXPECT_NEAR(body.max_x - body.min_x, c.across, 1e-3) << c.name;
        EXPECT_NEAR(body.max_y - body.min_y, c.across, 1e-3) << c.name;
        EXPECT_NEAR(body.min_z, 0, 1e-6) << c.name;
        // None of these shapes sets a thickness, so 8 is the one that comes with the fixture's
        // parameters.
        EXPECT_NEAR(body.max_z, 8, 1e-6) << c.name;
        testing_support::expect_printable(b.parts[0].triangles, c.name);
    }
    // The sharp square is exactly its square; the almost-disc is a 0.2 square rounded by 4.4.
    const Built sharp = build_one(square_glyph("A", 4), charm_parameters("noi", 14, {{"dang", "vuong"}, {"boGoc", 0}, {"lo", kNoHole}}));
    // 20 by 20 by 8 is 3200. The tight tolerance shows that a corner radius of 0 leaves the
    // corners untouched.
    EXPECT_NEAR(volume(sharp.parts[0].triangles), 400 * 8, 1e-2);
    const Built round = build_one(square_glyph("A", 2), charm_parameters("noi", 3, {{"dang", "vuong"}, {"boGoc", 20}, {"lo", kNoHole}}));
    // The terms are the core square, four side strips of 0.2 by 4.4, and the four corners, which
    // together form a regular 48-gon of radius 4.4. That makes about 64.21, or 513.7 at 8 high.
    // True circular corners would add about 1.4 to the volume, far over the tolerance of 0.05, so
    // the test also fixes the number of segments.
    const double area = 0.04 + 4 * 0.2 * 4.4 + 24 * 4.4 * 4.4 * std::sin(2 * std::numbers::pi / 48);
    EXPECT_NEAR(volume(round.parts[0].triangles), area * 8, 0.05);
}

TEST(CharmSolid, PartsAreNamedAndColouredBodyFirst) {
    const Built b = build_one(square_glyph("Ư", 4), charm_parameters("noi", 14, nullptr));
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(b.parts.size(), 2u);
    // The order is part of the contract: the other tests take the body from index 0 and the legend
    // from index 1.
    EXPECT_EQ(b.parts[0].name, "Thân Ư");
    EXPECT_EQ(b.parts[0].color, "#e8784c");
    EXPECT_EQ(b.parts[1].name, "Chữ Ư");
    EXPECT_EQ(b.parts[1].color, "#ffffff");
    EXPECT_EQ(b.warnings, std::vector<std::string>{});
    testing_support::expect_printable(b.parts[0].triangles, "body with its hole");
    testing_support::expect_printable(b.parts[1].triangles, "legend");
}

TEST(CharmSolid, ModesPlaceTheLegendAndTheTurnOverLaysItOnTheBed) {
    struct Case {
        const char* name;
        Json parameters;
        double legend_low, legend_high;  // z of the legend
        bool turned;
    };
    // The last number is the legend's height or depth. Raised, it stands on the top face, from 8
    // to 9.5. Inlaid, it ends flush with the top, from 7 to 8. In the 0.5 body a depth of 5 is cut
    // to 0.1, which leaves 0.4 under the letter. The turn maps z to 8 - z, so 7 to 8 becomes 1 to
    // 0.
    const std::vector<Case> cases = {
        {"raised", charm_parameters("noi", 14, {{"lo", kNoHole}}, 1.5), 8, 9.5, false},
        {"raised, turn-over ignored", charm_parameters("noi", 14, {{"upMat", true}, {"lo", kNoHole}}, 1.5), 8, 9.5, false},
        {"inlaid 1 deep", charm_parameters("kham", 14, {{"lo", kNoHole}}, 1), 7, 8, false},
        {"inlaid into a thin body: 0.1 deep", charm_parameters("kham", 14, {{"day", 0.5}, {"lo", kNoHole}}, 5), 0.4, 0.5, false},
        {"inlaid and turned over", charm_parameters("kham", 14, {{"upMat", true}, {"lo", kNoHole}}, 1), 0, 1, true},
    };
    // An off-centre letter shows the turn: y changes sign.
    const keycap::Glyph letter = square_glyph("A", 4, 1, 2);
    for (const Case& c : cases) {
        const Built b = build_one(letter, c.parameters);
        ASSERT_EQ(b.error, "") << c.name;
        ASSERT_EQ(b.parts.size(), 2u) << c.name;
        const keycap::Bounds legend = keycap::bounds_of({b.parts[1]});
        EXPECT_NEAR(legend.min_z, c.legend_low, 1e-5) << c.name;
        EXPECT_NEAR(legend.max_z, c.legend_high, 1e-5) << c.name;
        // The letter covers y from 0 to 4, and from -4 to 0 after the turn. Changing the signs of
        // y and z together is a rotation, which keeps the triangles facing outwards; changing one
        // alone would mirror the charm.
        EXPECT_NEAR(legend.min_y, c.turned ? -4 : 0, 1e-5) << c.name;
        EXPECT_NEAR(legend.max_y, c.turned ? 0 : 4, 1e-5) << c.name;
        const keycap::Bounds body = keycap::bounds_of({b.parts[0]});
        // The body rests at z = 0 in both positions, so the turn includes a shift up by the
        // thickness.
        EXPECT_NEAR(body.min_z, 0, 1e-5) << c.name;
        testing_support::expect_printable(b.parts[0].triangles, std::string(c.name) + ", body");
        testing_support::expect_printable(b.parts[1].triangles, std::string(c.name) + ", legend");
    }
    // A corner at (1, 2, 8) of an 8 mm charm is delivered at (1, -2, 0) when turned over.
    const Built turned = build_one(square_glyph("A", 2, 2, 3), charm_parameters("kham", 14, {{"upMat", true}, {"lo", kNoHole}}));
    // The loop steps by three floats to visit every corner, and compares without a tolerance: the
    // turn has to deliver exactly 1, -2 and 0, with no rounding left in z.
    bool found = false;
    for (std::size_t i = 0; i + 3 <= turned.parts[1].triangles.size(); i += 3)
        found = found || (turned.parts[1].triangles[i] == 1 && turned.parts[1].triangles[i + 1] == -2 &&
                          turned.parts[1].triangles[i + 2] == 0);
    EXPECT_TRUE(found);
}

TEST(CharmSolid, FailuresAndDroppedParts) {
    // A letter far outside a small disc leaves no legend; a hole wider than the body takes it all.
    const keycap::Glyph outside = square_glyph("A", 2, 30, 30);
    // The disc is 3 + 6 = 9 across, so it ends 4.5 from the centre, while the letter starts at 29.
    // Nothing of the letter remains, yet the charm still succeeds with its body and a warning.
    const Built no_legend = build_one(outside, charm_parameters("noi", 3, {{"dang", "tron"}, {"lo", kNoHole}}));
    ASSERT_EQ(no_legend.error, "");
    ASSERT_EQ(no_legend.parts.size(), 1u) << "the empty legend is dropped";
    EXPECT_EQ(no_legend.parts[0].name, "Thân A");
    EXPECT_EQ(no_legend.warnings, std::vector<std::string>{charm::kLegendOverflows});
    // A hole of 20 is wider than the 9 mm disc. With the body gone as well as the legend there is
    // no part left to deliver, and that is an error and no longer a warning.
    EXPECT_EQ(build_one(outside, charm_parameters("noi", 3, {{"dang", "tron"}, {"lo", {{"d", 20}}}})).error, charm::kNoGeometry);

    // A glyph without outlines and one whose outline vanishes give the same error, so a caller has
    // one case to handle.
    EXPECT_EQ(build_one({"A", {}}, charm_parameters("noi", 14, nullptr)).error, charm::kNoLetter);
    EXPECT_EQ(build_one(square_glyph("A", 0.004), charm_parameters("noi", 14, nullptr)).error, charm::kNoLetter)
        << "a letter thinner than the simplification is no letter";

    // The flag is set before the build starts, so a charm that would otherwise succeed has to
    // report the cancelling.
    auto set = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(build_one(square_glyph("A", 4), charm_parameters("noi", 14, nullptr), set).error, charm::kCancelled);
    // A cancelled context stops the solids inside the library; that is a cancelled charm too,
    // with or without a hole (the hole's chamfers look at the context themselves).
    for (const Json& shape : {Json{{"lo", kNoHole}}, Json(nullptr)}) {
        // Each round needs a new context, because this one is cancelled at once. The null flag
        // makes build_one supply an unset one, so the context alone must cause the error.
        auto stopped = std::make_shared<solid::ExecutionContext>();
        stopped->cancel();
        EXPECT_EQ(build_one(square_glyph("A", 4), charm_parameters("noi", 14, shape), nullptr, stopped).error, charm::kCancelled)
            << shape.dump();
    }
}

TEST(CharmSolid, OneSolidMayHoldAMillionTrianglesAndNoMore) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto context = std::make_shared<solid::ExecutionContext>();
    // An extruded ring of n corners has 4n - 4 triangles.
    auto prism = [](int corners) {
        // The corners lie only about 0.0025 apart on a radius of 100. The exact count below holds
        // only if none of them is merged or simplified away.
        solid::SimplePolygon ring;
        for (int i = 0; i < corners; ++i) {
            const double a = 2 * std::numbers::pi * i / corners;
            ring.push_back({100 * std::cos(a), 100 * std::sin(a)});
        }
        return solid::Solid::extrude(solid::CrossSection(solid::Polygons{ring}), 1);
    };
    // Each cap takes n - 2 triangles and the wall 2n, so 250,001 corners give exactly 1,000,000:
    // the limit itself is still allowed.
    fonts::Result<std::vector<float>> exactly = charm::triangles(prism(250'001), false, cancel, context, 0);
    ASSERT_TRUE(exactly) << exactly.error();
    EXPECT_EQ(exactly->size(), 9u * 1'000'000);
    // One more corner adds four triangles, so 1,000,004 is the smallest count above the limit that
    // this prism can reach.
    fonts::Result<std::vector<float>> over = charm::triangles(prism(250'002), false, cancel, context, 0);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), charm::kTooManyTriangles);
}

}  // namespace
