/*
 * Checks the keycap's geometry from single points up to whole surfaces: rings and height profile,
 * then the facing of the shell's triangles, then the shell closed by its top face, and lastly
 * cap() by itself. Triangles are a flat run of nine doubles each, three corners of x, y and z, and
 * normal_of reads the facing from the order of the corners. The counts build on each other:
 * body_shell gives 1530 triangles and the cap over the top outline adds 50, for the 1580 of the
 * closed body.
 */
#include "keycap/body.hpp"
#include "keycap/face.hpp"
#include "keycap/shape.hpp"

#include "support/mesh_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using keycap::Point3;
using keycap::Triangles;

// Heights must match exactly, while x and y get a small allowance for rounding in the computed
// arcs.
void expect_point(const Point3& p, double x, double y, double z, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-12) << what;
    EXPECT_NEAR(p.y, y, 1e-12) << what;
    EXPECT_EQ(p.z, z) << what;
}

TEST(KeycapBody, RingsProfileAndSocket) {
    // A half width of 10.6 with corner radius 4.6 puts the arc centres at 10.6 - 4.6 = 6, so the
    // first quarter runs from (10.6, 6) to (6, 10.6). Each quarter has 13 points, and 4 * 13 = 52;
    // the first point is not repeated at the end.
    const keycap::Ring3 r = keycap::ring(10.6, 4.6, 0);
    ASSERT_EQ(r.size(), 52u);
    expect_point(r[0], 10.6, 6, 0, "start");
    expect_point(r[12], 6, 10.6, 0, "end of the first quarter");
    expect_point(r[13], -6, 10.6, 0, "start of the second quarter");
    expect_point(r[51], 10.6, -6, 0, "last point, so the last segment is the right side");

    const auto steps = keycap::profile();
    // Expected values are rounded to four decimals, hence the tolerance of half a unit in the last
    // place.
    const double inset[9] = {0, 0, 0.0120, 0.0477, 0.1066, 0.1876, 0.2893, 0.4101, 1};
    const double z[9] = {0, 4.42, 4.6027, 4.7823, 4.9558, 5.1200, 5.2723, 5.4099, 6};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(steps[i].inset, inset[i], 5e-5) << i;
        EXPECT_NEAR(steps[i].z, z[i], 5e-5) << i;
    }
    const auto rings = keycap::body(steps);
    ASSERT_EQ(rings.size(), 9u);
    // The last inset of 1 takes the half width from 10.6 to 9.6, while y stays 6: the corner
    // centres don't move, only the radius shrinks, to 3.6.
    expect_point(rings[8][0], 9.6, 6, 6, "the top ring starts at (9.6, 6)");

    const keycap::Ring3 x = keycap::cross(4.5);
    ASSERT_EQ(x.size(), 12u);
    expect_point(x[0], 2.05, -0.675, 4.5, "first socket corner");
    expect_point(x[3], 0.675, 2.05, 4.5, "fourth socket corner");
    expect_point(x[11], 0.675, -0.675, 4.5, "last socket corner");
    const keycap::Ring3 s = keycap::stem_circle(2.85, 4);
    ASSERT_EQ(s.size(), 48u);
    expect_point(s[0], 2.85, 0, 4, "stem start");
    expect_point(s[12], 0, 2.85, 4, "stem quarter");
}

struct Normal {
    double x, y, z;
};

// Cross product of the two edges leaving the first corner, left unnormalised because callers use
// only signs and zeros. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1): counter-clockwise seen
// from above faces up. k must be below t.size() / 9.
Normal normal_of(const Triangles& t, std::size_t k) {
    const double* p = &t[9 * k];
    const double ux = p[3] - p[0], uy = p[4] - p[1], uz = p[5] - p[2];
    const double vx = p[6] - p[0], vy = p[7] - p[1], vz = p[8] - p[2];
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

// The shell section by section, in its order: how many triangles, and which way each faces.
TEST(KeycapBody, ShellSectionsCountAndFacing) {
    auto shell = keycap::body_shell();
    ASSERT_TRUE(shell) << shell.error();
    ASSERT_EQ(shell->size(), 1530u * 9);
    enum Facing { down, away_from_axis, towards_axis };
    struct Section {
        const char* name;
        std::size_t triangles;
        Facing facing;
    };
    // The counts follow from the ring sizes. A band between two rings of n points takes 2n
    // triangles, so the outer wall's 8 bands of 52 points make 832; a flat face between rings
    // takes the sum of their points, as 52 + 48 = 100 for the cavity roof; the ceiling fills 12
    // points with 10. Together they make 1530.
    const std::vector<Section> sections = {
        {"outer wall", 832, away_from_axis}, {"cavity wall", 104, towards_axis}, {"cavity chamfer", 104, towards_axis},
        {"bottom rim", 104, down},           {"stem", 96, away_from_axis},       {"stem flare", 96, away_from_axis},
        {"cavity roof", 100, down},          {"stem bottom", 60, down},          {"socket walls", 24, towards_axis},
        {"socket ceiling", 10, down},
    };
    // Runs on across the sections without a reset, so a section that moves or changes size shifts
    // the facing expected of those after it.
    std::size_t k = 0;
    for (const Section& s : sections) {
        for (std::size_t end = k + s.triangles; k < end; ++k) {
            const Normal n = normal_of(*shell, k);
            const double* p = &(*shell)[9 * k];
            const double cx = (p[0] + p[3] + p[6]) / 3, cy = (p[1] + p[4] + p[7]) / 3;
            // Dot product of the normal with the triangle's centre, both seen in the xy plane:
            // positive when the face looks away from the z axis, negative when it looks towards
            // it.
            const double radial = n.x * cx + n.y * cy;
            switch (s.facing) {
                case down:
                    EXPECT_LT(n.z, 0) << s.name << " triangle " << k;
                    // Exact zero is fair: the corners of a level face share one z, so each product
                    // in x and y has a zero factor.
                    EXPECT_EQ(n.x, 0) << s.name;
                    EXPECT_EQ(n.y, 0) << s.name;
                    break;
                case away_from_axis: EXPECT_GT(radial, 0) << s.name << " triangle " << k; break;
                case towards_axis: EXPECT_LT(radial, 0) << s.name << " triangle " << k; break;
            }
        }
    }
}

TEST(KeycapBody, ShellWithItsTopFaceIsClosed) {
    auto shell = keycap::body_shell();
    ASSERT_TRUE(shell);
    Triangles t = *shell;
    // cap() appends to t and returns an error or nullopt. The 52 points of the outline add 52 - 2
    // = 50 triangles to the shell's 1530.
    ASSERT_EQ(keycap::cap(t, keycap::top_outline(), {}, keycap::kTopZ, true), std::nullopt);
    ASSERT_EQ(t.size() / 9, 1580u);
    // The mesh is checked after narrowing to float, so the face and the shell must still meet
    // along the seam at that precision.
    auto facts = test_support::expect_closed(std::vector<float>(t.begin(), t.end()), "body");
    EXPECT_NEAR(test_support::slicer_number(facts, "size_x"), 21.2, 1e-4);
    EXPECT_NEAR(test_support::slicer_number(facts, "size_y"), 21.2, 1e-4);
    EXPECT_NEAR(test_support::slicer_number(facts, "size_z"), 6, 1e-4);
}

TEST(KeycapFace, WindingFollowsUpWhicheverWayTheRingsRun) {
    const keycap::Ring ccw = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const keycap::Ring cw(ccw.rbegin(), ccw.rend());
    const keycap::Ring hole_ccw = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    const keycap::Ring hole_cw(hole_ccw.rbegin(), hole_ccw.rend());
    for (const auto* outer : {&ccw, &cw})
        for (const auto* hole : {&hole_ccw, &hole_cw})
            for (bool up : {true, false}) {
                Triangles t;
                ASSERT_EQ(keycap::cap(t, *outer, std::vector<keycap::Ring>{*hole}, 2.5, up), std::nullopt);
                // Outer points plus hole points, plus 2 for the hole, minus 2: 8 triangles,
                // whichever way the rings run.
                ASSERT_EQ(t.size() / 9, 4u + 4 + 2 - 2);
                for (std::size_t k = 0; k < t.size() / 9; ++k) {
                    EXPECT_EQ(normal_of(t, k).z > 0, up);
                    EXPECT_EQ(t[9 * k + 2], 2.5);
                }
            }
}

TEST(KeycapFace, FailuresAppendNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        keycap::Ring outer;
        std::vector<keycap::Ring> holes;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"three points, the last repeating the first", {{0, 0}, {1, 0}, {0, 0}}, {}, keycap::kFaceEmpty},
        {"points on a line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}, keycap::kFaceEmpty},
        {"no points", {}, {}, keycap::kFaceEmpty},
        {"a coordinate that is not a number", {{0, 0}, {1, nan}, {0, 1}}, {}, keycap::kFaceFailed},
        {"a closed ring is used open", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Three stray numbers stand in for earlier output. A failure must leave the size at 3; the
        // closed square-corner ring drops its repeated point and adds one triangle, 3 + 9 = 12.
        Triangles t = {1, 2, 3};
        EXPECT_EQ(keycap::cap(t, c.outer, c.holes, 0, true), c.expected) << c.name;
        EXPECT_EQ(t.size(), c.expected ? 3u : 12u) << c.name;
    }
}

}  // namespace
