// The solid layer and the charm builder against the same constructions made with manifold-3d
// (tests/support/charm_oracle.mjs): cross sections agree in area and contour count, charms in
// their warnings and volumes; and every charm that comes out closed passes admesh and the slicer.
#include "charm/charm.hpp"
#include "solid/cross_section.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using common::Json;
using solid::CrossSection;

// Points keep their ring order, so the winding that the fill rules depend on reaches the oracle
// unchanged. Starting from an array means an empty ring is sent as [] and not as null.
Json ring_json(const solid::SimplePolygon& ring) {
    Json out = Json::array();
    for (const solid::Vec2& p : ring) out.push_back({p.x, p.y});
    return out;
}

// (x, y) is the corner with the smallest coordinates. The points run counter-clockwise, which
// counts as winding +1; with clockwise set they are reversed and count as -1, which is how the
// cases below make holes and opposed shapes.
solid::SimplePolygon square_ring(double x, double y, double side, bool clockwise = false) {
    solid::SimplePolygon r = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (clockwise) std::reverse(r.begin(), r.end());
    return r;
}

// A wobbly star: sharp convex and concave corners for the offsets, many points for simplify.
solid::SimplePolygon star(double r_out, double r_in, int tips, double wobble) {
    // The outline has 16 points per tip, in alternating runs of eight at the outer and the inner
    // radius. With 5 tips that is 80 points: 0 to 7 lie near r_out, 8 to 15 near r_in, and the
    // jump between runs makes the steep flanks. The angle only grows, so the ring is
    // counter-clockwise and the Positive rule keeps it.
    solid::SimplePolygon r;
    for (int i = 0; i < 2 * tips * 8; ++i) {
        const double a = std::numbers::pi * i / (tips * 8);
        const double base = (i / 8) % 2 ? r_in : r_out;
        const double radius = base + wobble * std::sin(7.0 * a) + 0.001 * std::sin(97.0 * a);
        r.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return r;
}

// One shape with its operations, run through both libraries. rule goes to our section and
// rule_name to the oracle, so the two must name the same fill rule or the comparison means
// nothing.
struct SectionCase {
    const char* name;
    solid::Polygons polygons;
    solid::FillRule rule;
    const char* rule_name;
    // Each step is an array with the operation first and its arguments after it, such as
    // ["offset", 0.8, 48]. The same value drives apply() and is sent to the oracle, so both sides
    // work from identical numbers.
    Json steps;
    double tolerance = 1e-3;  // relative, on the area
};

// Runs the steps in order, each on the result of the one before: growing by 1.3 and then shrinking
// by 1.3 is not the same as the reverse. A name without a branch here leaves the section as it
// was, so a new operation needs its branch before a case can use it.
CrossSection apply(const SectionCase& c) {
    CrossSection cs(c.polygons, c.rule);
    for (const Json& step : c.steps) {
        const std::string name = step[0];
        // A positive distance grows the section and a negative one shrinks it. The segment count
        // comes from the step because it shapes the rounded corners, and so the area that is
        // compared.
        if (name == "offset") cs = cs.offset(step[1].get<double>(), solid::JoinType::Round, 2, step[2].get<int>());
        else if (name == "simplify") cs = cs.simplify(step[1].get<double>());
        else if (name == "intersectCircle") cs = cs ^ CrossSection::circle(step[1].get<double>(), step[2].get<int>());
        else if (name == "unionSquare") cs = cs + CrossSection::square(step[1].get<double>(), step[1].get<double>(), true);
        else if (name == "hull") {
            // The points of all rings go into one list, so the hull spans separate pieces too. The
            // two 2 by 2 squares at x = -6 and x = 4 become one rectangle of 12 by 2.
            solid::SimplePolygon points;
            for (const auto& ring : cs.to_polygons()) points.insert(points.end(), ring.begin(), ring.end());
            cs = CrossSection::hull(points);
        } else if (name == "rotate") cs = cs.rotate(step[1].get<double>());
    }
    return cs;
}

TEST(SolidOracle, CrossSectionsAgreeWithManifoldInAreaAndContours) {
    using solid::FillRule;
    // The two squares share a 2 by 2 patch with winding 2. Non-zero and positive give the union,
    // 16 + 16 - 4 = 28; even-odd leaves the patch out and gives 24; negative gives nothing,
    // because no winding is below zero.
    const solid::Polygons overlapping = {square_ring(0, 0, 4), square_ring(2, 2, 4)};
    // Here the windings cancel to 0 in the shared patch. Positive keeps the first square without
    // it, area 12, and negative keeps the same amount of the second.
    const solid::Polygons opposed = {square_ring(0, 0, 4), square_ring(2, 2, 4, true)};
    // The clockwise inner ring is a hole, leaving 100 - 36 = 64. The hole is 6 wide, so growing by
    // 0.8 leaves 4.4 of it, while 3.5 is more than half its width and closes it.
    const solid::Polygons ring_with_hole = {square_ring(-5, -5, 10), square_ring(-3, -3, 6, true)};
    // All three rings turn the same way, so the windings are 1, 2 and 3 going inwards. Non-zero
    // fills the whole 100; even-odd drops the middle band and leaves 64 + 4 = 68.
    const solid::Polygons nested = {square_ring(-5, -5, 10), square_ring(-3, -3, 6), square_ring(-1, -1, 2)};
    const solid::Polygons spiky = {star(6, 2.5, 5, 0.3)};
    // The gap between the squares is 8 wide, so growing each by 4.2 makes them meet, and the
    // shrinking step that follows starts from a single outline.
    const solid::Polygons apart = {square_ring(-6, -1, 2), square_ring(4, -1, 2)};
    const std::vector<SectionCase> cases = {
        {"overlap, even-odd", overlapping, FillRule::EvenOdd, "EvenOdd", Json::array()},
        {"overlap, non-zero", overlapping, FillRule::NonZero, "NonZero", Json::array()},
        {"overlap, positive", overlapping, FillRule::Positive, "Positive", Json::array()},
        {"overlap, negative", overlapping, FillRule::Negative, "Negative", Json::array()},
        {"opposed, even-odd", opposed, FillRule::EvenOdd, "EvenOdd", Json::array()},
        {"opposed, positive", opposed, FillRule::Positive, "Positive", Json::array()},
        {"opposed, negative", opposed, FillRule::Negative, "Negative", Json::array()},
        {"nested squares, even-odd", nested, FillRule::EvenOdd, "EvenOdd", Json::array()},
        {"nested squares, non-zero", nested, FillRule::NonZero, "NonZero", Json::array()},
        {"grow a holed square", ring_with_hole, FillRule::EvenOdd, "EvenOdd", Json::array({Json::array({"offset", 0.8, 48})})},
        {"grow until the hole closes", ring_with_hole, FillRule::EvenOdd, "EvenOdd", Json::array({Json::array({"offset", 3.5, 48})})},
        {"shrink a holed square", ring_with_hole, FillRule::EvenOdd, "EvenOdd", Json::array({Json::array({"offset", -0.6, 48})})},
        {"grow a star", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"offset", 1.6, 48})})},
        {"shrink a star apart", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"offset", -1.1, 48})})},
        {"close a star", spiky, FillRule::Positive, "Positive",
         Json::array({Json::array({"offset", 1.3, 48}), Json::array({"offset", -1.3, 48})})},
        {"simplify a star", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"simplify", 0.005})})},
        // Which corners go first differs between the two simplifiers once epsilon is coarse.
        {"simplify coarsely", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"simplify", 0.2})}), 1e-2},
        {"join two pieces", apart, FillRule::Positive, "Positive",
         Json::array({Json::array({"offset", 4.2, 48}), Json::array({"offset", -4.2, 48})})},
        {"star and a disc", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"intersectCircle", 4, 96})})},
        {"holed square and a disc", ring_with_hole, FillRule::EvenOdd, "EvenOdd",
         Json::array({Json::array({"intersectCircle", 4.5, 96})})},
        {"star and a square", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"unionSquare", 5})})},
        {"hull of a star", spiky, FillRule::Positive, "Positive", Json::array({Json::array({"hull"})})},
        {"hull of two pieces", apart, FillRule::Positive, "Positive", Json::array({Json::array({"hull"})})},
        {"turned star, grown", spiky, FillRule::Positive, "Positive",
         Json::array({Json::array({"rotate", 37}), Json::array({"offset", 0.5, 48})})},
        {"quarter turn", ring_with_hole, FillRule::EvenOdd, "EvenOdd", Json::array({Json::array({"rotate", -90})})},
        {"grow with few segments", ring_with_hole, FillRule::EvenOdd, "EvenOdd", Json::array({Json::array({"offset", 2, 8})})},
    };
    // All cases travel in one request and the answers are matched by position, so the sections
    // must be added in the order of cases.
    Json request = {{"sections", Json::array()}};
    for (const SectionCase& c : cases) {
        Json polygons = Json::array();
        for (const auto& ring : c.polygons) polygons.push_back(ring_json(ring));
        request["sections"].push_back({{"polygons", polygons}, {"fill", c.rule_name}, {"steps", c.steps}});
    }
    const Json answer = testing_support::manifold_oracle(request);
    // This and the size check must stop the test before the loop: answer is const, and indexing a
    // const Json at a missing key or position is undefined.
    ASSERT_TRUE(answer.is_object()) << "the manifold-3d oracle did not answer (node, npm ci)";
    ASSERT_EQ(answer["sections"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CrossSection ours = apply(cases[i]);
        const double area = answer["sections"][i]["area"].get<double>();
        // The tolerance is relative but never falls below that of an area of 1. An area of 64 may
        // differ by 0.064, and an expected area of 0, as in the negative overlap, still allows
        // 0.001.
        EXPECT_NEAR(ours.area(), area, cases[i].tolerance * std::max(1.0, std::fabs(area))) << cases[i].name;
        // The count is compared exactly, which catches a stray sliver or a lost hole too small to
        // show in the area.
        EXPECT_EQ(ours.num_contour(), answer["sections"][i]["contours"].get<std::size_t>()) << cases[i].name;
    }
}

TEST(CharmOracle, WeldsCornersByTheSameTextAsTheMeshCheck) {
    // Halfway cases go to the even digit (toFixed alone would round them up); every negative
    // value keeps its minus sign.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.03125, "0.0312"}, {0.09375, "0.0938"}, {-0.03125, "-0.0312"}, {2.15625, "2.1562"},
        {0.00004, "0.0000"}, {-0.00004, "-0.0000"}, {-0.0, "-0.0000"}, {12.5, "12.5000"},
    };
    Json request = {{"keys", Json::array()}};
    for (const auto& [value, text] : cases) request["keys"].push_back(value);
    const Json answer = testing_support::manifold_oracle(request);
    ASSERT_TRUE(answer.is_object()) << "the manifold-3d oracle did not answer (node, npm ci)";
    ASSERT_EQ(answer["keys"].size(), cases.size());
    // Only the oracle computes anything here; its keys are held to the texts written above.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(answer["keys"][i], cases[i].second) << cases[i].first;
}

// The glyphs of a case share its parameters, but each one is sent, built and compared as a charm
// of its own.
struct CharmCase {
    const char* name;
    std::vector<keycap::Glyph> glyphs;
    Json parameters;
};

TEST(CharmOracle, WarningsAndVolumesAgreeWithManifoldAndClosedMeshesArePrintable) {
    using testing_support::charm_parameters;
    // The cases pick letters by their position in this string: 0 is A, 3 is the percent sign and 6
    // is W. Changing the order silently changes what the cases test.
    const auto letters = testing_support::font_glyphs("AiQ%8gW");
    // pick() indexes without a bounds check, so a short list has to end the test here.
    ASSERT_EQ(letters.size(), 7u) << "Be Vietnam Pro is missing from node_modules";
    auto pick = [&](std::initializer_list<std::size_t> which) {
        std::vector<keycap::Glyph> out;
        for (std::size_t i : which) out.push_back(letters[i]);
        return out;
    };
    // No warnings or volumes are written down, since the oracle supplies them for each charm. A
    // case's name says what it aims at but is used only in failure messages.
    const std::vector<CharmCase> cases = {
        {"default charms", pick({0, 1, 2, 3, 4, 5}), charm_parameters("noi", 14, nullptr)},
        {"disc body, letter too wide", pick({6}), charm_parameters("noi", 10, {{"dang", "tron"}})},
        {"rounded square, inlaid", pick({0, 5}), charm_parameters("kham", 14, {{"dang", "vuong"}, {"boGoc", 3}})},
        {"sharp square", pick({2}), charm_parameters("noi", 14, {{"dang", "vuong"}, {"boGoc", 0}})},
        {"inlaid, turned over, drop slot across", pick({0, 4}),
         charm_parameters("kham", 14, {{"upMat", true}, {"lo", {{"hinh", "giot"}, {"slot", 3}, {"goc", 90}}}})},
        {"standing slot off centre", pick({2}),
         charm_parameters("noi", 14, {{"dang", "tron"}, {"lo", {{"slot", 4}, {"huongSlot", "doc"}, {"d", 2.5}, {"lechZ", 0.5}, {"lech", 2}}}})},
        {"thin body, both walls warn", pick({0}), charm_parameters("noi", 14, {{"day", 4}, {"lo", {{"d", 3.2}}}})},
        {"drop with a thin roof", pick({4}), charm_parameters("noi", 14, {{"day", 6.5}, {"lo", {{"hinh", "giot"}}}})},
        {"pocket touching the hole", pick({4}), charm_parameters("kham", 14, {{"lo", {{"d", 5.6}}}})},
        {"hole beside the disc", pick({0}), charm_parameters("noi", 14, {{"dang", "tron"}, {"lo", {{"lech", 12}}}})},
        {"no hole", pick({0, 2}), charm_parameters("noi", 14, {{"lo", {{"d", 0}}}})},
        {"no chamfer", pick({3}), charm_parameters("noi", 14, {{"lo", {{"vat", 0}}}})},
        {"slanted hole, wide chamfer", pick({2, 5}), charm_parameters("noi", 14, {{"lo", {{"goc", 37}, {"vat", 1.2}}}})},
        {"pieces that stay apart", {testing_support::two_pieces("=", 12)}, charm_parameters("noi", 10, {{"han", 0}})},
        {"pieces joined by closing", {testing_support::two_pieces("-", 3)}, charm_parameters("noi", 10, nullptr)},
    };
    Json request = {{"charms", Json::array()}};
    for (const CharmCase& c : cases)
        for (const keycap::Glyph& g : c.glyphs) request["charms"].push_back({{"glyph", keycap::to_json(g)}, {"parameters", c.parameters}});
    const Json answer = testing_support::manifold_oracle(request);
    ASSERT_TRUE(answer.is_object()) << "the manifold-3d oracle did not answer (node, npm ci)";

    // Walks the flat list of answers. The loops below must visit cases and glyphs in the same
    // nesting as the loops that filled the request, or charms are compared with the wrong answers.
    std::size_t at = 0;
    // The flag is never set in this test, so one flag and one context can serve all charms.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto context = std::make_shared<solid::ExecutionContext>();
    for (const CharmCase& c : cases) {
        const charm::Input input = testing_support::charm_input(c.parameters, c.glyphs);
        for (const keycap::Glyph& g : c.glyphs) {
            const Json& want = answer["charms"][at++];
            const std::string label = std::string(c.name) + ", " + g.name;
            fonts::Result<charm::Charm> made = charm::charm(g, input, cancel, context);
            // Without a result from the oracle there is nothing to compare, so its failure ends
            // the test, with its own message.
            ASSERT_TRUE(want["error"].is_null()) << label << ": manifold-3d failed with " << want["error"];
            ASSERT_TRUE(made) << label << ": " << made.error();
            // The lists must match in order as well as in content.
            EXPECT_EQ(made->warnings, want["warnings"].get<std::vector<std::string>>()) << label;

            const bool open = std::find(made->warnings.begin(), made->warnings.end(), charm::kMeshOpen) != made->warnings.end();
            // A charm that warns of separate pieces is allowed two shells in its body, which fits
            // the two-piece glyph used for it. A glyph of three detached pieces would need another
            // number.
            const bool pieces = std::find(made->warnings.begin(), made->warnings.end(), charm::kPiecesApart) != made->warnings.end();
            // The body is part 0 and the legend part 1; both are indexed below.
            ASSERT_EQ(made->parts.size(), 2u) << label;
            const double body = testing_support::expect_printable(made->parts[0].triangles, label + ", body", pieces ? 2 : 1);
            EXPECT_FALSE(open) << label;
            // Volumes may differ by one percent of the oracle's value, so a body of 2000 may be
            // off by 20.
            EXPECT_NEAR(body, want["body"].get<double>(), 0.01 * want["body"].get<double>()) << label;
            // A letter's dot or a percent sign's rings are shells of their own.
            double legend = 0;
            // Nine floats make one triangle, three corners of x, y, z. Each adds the signed volume
            // of the tetrahedron it spans with the origin, and over a closed mesh these sum to the
            // enclosed volume, however many shells there are. Corners (1,0,0), (0,1,0), (0,0,1)
            // give 1/6.
            for (std::size_t i = 0; i < made->parts[1].triangles.size(); i += 9) {
                const float* t = &made->parts[1].triangles[i];
                legend += (t[0] * (t[4] * t[8] - t[5] * t[7]) - t[1] * (t[3] * t[8] - t[5] * t[6]) +
                           t[2] * (t[3] * t[7] - t[4] * t[6])) / 6.0;
            }
            EXPECT_NEAR(legend, want["legend"].get<double>(), 0.01 * want["legend"].get<double>()) << label;
        }
    }
}

}  // namespace
