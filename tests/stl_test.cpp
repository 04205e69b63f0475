// The binary STL writer: the file layout, the normals as defined (the cross product over its
// nested-hypot length), the refusals, and closed meshes checked by admesh and the slicer.
#include "local_geometry/stl.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/stl_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

namespace {

using local_geometry::StlError;
using testing_support::append_triangle;
using testing_support::Point;

// One triangle of writer input: nine doubles, 72 bytes, corner after corner.
std::string triangle(const Point& a, const Point& b, const Point& c) {
    std::string bytes;
    append_triangle(bytes, a, b, c);
    return bytes;
}

// A refusal is recorded as a failure and gives an empty string, so the test goes on and a size
// assertion in the caller can stop it.
std::string file_of(const std::string& input) {
    local_geometry::StlResult result = local_geometry::stl(input);
    if (const auto* error = std::get_if<StlError>(&result)) ADD_FAILURE() << "refused: " << error->text;
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string();
}

// Accepted input answers "(written)", which lets one table hold both refused and accepted cases.
std::string refusal_of(const std::string& input) {
    local_geometry::StlResult result = local_geometry::stl(input);
    return std::holds_alternative<StlError>(result) ? std::get<StlError>(result).text : "(written)";
}

// Copied byte by byte because the floats are not always aligned: the second record starts at 84 +
// 50 = 134, which is not a multiple of 4.
float float_at(const std::string& file, std::size_t offset) {
    float f;
    std::memcpy(&f, file.data() + offset, 4);
    return f;
}

// The normal is the first twelve bytes of a record. For k = 2 the record starts at 84 + 100 = 184
// and the floats are read at 184, 188 and 192.
std::array<float, 3> normal_of(const std::string& file, std::size_t k = 0) {
    const std::size_t at = local_geometry::kStlHeaderBytes + local_geometry::kStlTriangleBytes * k;
    return {float_at(file, at), float_at(file, at + 4), float_at(file, at + 8)};
}

// The writer as its definition reads, with nothing made faster: the normal is the cross product
// divided by hypot(hypot(x, y), z), or (0, 0, 1) when that length is 1e-12 or less.
std::string defined_stl(const std::string& input) {
    const std::size_t n = input.size() / 72;
    std::string out(80, '\0');
    std::memcpy(out.data(), "Korvane Studio", 14);
    // The count goes out low byte first by shifting, whatever the byte order of the machine: 1600
    // is 0x640 and becomes 40 06 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    // Values stay double until this point, so a normal is rounded to float once, after the
    // division.
    auto put = [&](double v) {
        const float f = static_cast<float>(v);
        char raw[4];
        std::memcpy(raw, &f, 4);
        out.append(raw, 4);
    };
    for (std::size_t t = 0; t < n; ++t) {
        double c[9];
        std::memcpy(c, input.data() + 72 * t, sizeof c);
        // u and v are the edges from the first corner to the second and third. For (1,2,3),
        // (4,2,3), (1,6,3) they are (3,0,0) and (0,4,0), the cross product is (0,0,12), and
        // dividing by 12 gives (0,0,1).
        const double ux = c[3] - c[0], uy = c[4] - c[1], uz = c[5] - c[2];
        const double vx = c[6] - c[0], vy = c[7] - c[1], vz = c[8] - c[2];
        double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
        // The nesting is part of the definition: the three-argument hypot may round the last bit
        // differently, and the comparison below is by bits.
        const double length = std::hypot(std::hypot(x, y), z);
        if (length > 1e-12) {
            x /= length;
            y /= length;
            z /= length;
        } else {
            x = 0, y = 0, z = 1;
        }
        // The normal comes first, then the corners, then two zero bytes: 12 + 36 + 2 = 50 bytes a
        // record.
        for (double v : {x, y, z}) put(v);
        for (double v : c) put(v);
        out.append(2, '\0');
    }
    return out;
}

TEST(StlWriter, OneTriangleFileLayout) {
    const std::string file = file_of(triangle({1, 2, 3}, {4, 2, 3}, {1, 6, 3}));
    // 80 bytes of header, 4 of count and one record of 50.
    ASSERT_EQ(file.size(), 134u);
    EXPECT_EQ(file.substr(0, 14), "Korvane Studio");
    EXPECT_EQ(file.substr(14, 66), std::string(66, '\0'));
    // The explicit length is needed because the text holds zero bytes; without it the string would
    // end after the first byte.
    EXPECT_EQ(file.substr(80, 4), std::string("\x01\x00\x00\x00", 4));
    // The first three values are the normal, the other nine the corners as given.
    const float expected[12] = {0, 0, 1, 1, 2, 3, 4, 2, 3, 1, 6, 3};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(float_at(file, 84 + 4 * i), expected[i]) << "value " << i;
    EXPECT_EQ(file.substr(132, 2), std::string(2, '\0'));
}

TEST(StlWriter, EveryRecordEndsInAZeroAttributeCount) {
    const std::string input = testing_support::torus_mesh({0, 0, 0}, 20, 6, 8, 4);
    const std::string file = file_of(input);
    const std::size_t n = input.size() / 72;
    ASSERT_EQ(file.size(), 84 + 50 * n);
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(file.substr(84 + 50 * k + 48, 2), std::string(2, '\0')) << k;
}

TEST(StlWriter, NormalsFollowTheCornerOrder) {
    const float s = static_cast<float>(1 / std::sqrt(2.0));
    // Swapping two corners flips the normal. The degenerate answer is +z, so the last two cases
    // are wound clockwise to tell it from a computed normal: a product of -1e-13 is under the
    // bound and gives +1, while -1e-11 is over it and gives -1.
    struct Case {
        const char* what;
        Point a, b, c;
        std::array<float, 3> normal;
    } cases[] = {
        {"counter-clockwise in the xy plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"clockwise in the xy plane", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"in the xz plane", {0, 0, 0}, {0, 0, 5}, {5, 0, 0}, {0, 1, 0}},
        {"tilted", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, -s, s}},
        {"three equal corners", {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {0, 0, 1}},
        {"three corners on one line", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {0, 0, 1}},
        {"clockwise, cross product 1e-13 long", {0, 0, 0}, {0, 1e-6, 0}, {1e-7, 0, 0}, {0, 0, 1}},
        {"clockwise, cross product 1e-11 long", {0, 0, 0}, {0, 1e-5, 0}, {1e-6, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Float comparison takes -0 and 0 as equal; the sign of a zero is checked only by the
        // bitwise test below.
        EXPECT_EQ(normal_of(file_of(triangle(c.a, c.b, c.c))), c.normal);
    }
}

// The writer takes a faster road to the same normal; it must give the same bits as the
// definition everywhere, at every scale, and in the hard places: lengths at the degenerate
// bound, and quotients within a few units of a midpoint between two floats, where a length
// off by one unit in its last place would round the other way.
TEST(StlWriter, NormalsAreBitForBitTheDefinedOnes) {
    // A fixed seed, so that a failing triangle comes up again on the next run.
    std::mt19937_64 random(20240501);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::string input;
    // Products grow with the square of the scale: 1e-6 puts lengths around the 1e-12 bound, and
    // 1e37 still fits a float coordinate. The whole input is 200,000 + 4,000 + 2 + 20,000
    // triangles, under the writer's limit of 1,000,000.
    for (double scale : {1e-30, 1e-9, 1e-6, 1e-3, 1.0, 100.0, 1e6, 1e18, 1e30, 1e37}) {
        for (int i = 0; i < 20000; ++i) {
            Point p[3];
            for (Point& q : p)
                for (double& v : q) v = unit(random) * scale;
            append_triangle(input, p[0], p[1], p[2]);
        }
    }
    // Cross products (0, 0, 1) x (c1, c2, 0) = (-c2, c1, 0) within a few units in the last place
    // of the bound 1e-12, on both sides of it, in every direction.
    for (int i = 0; i < 4000; ++i) {
        const double angle = std::numbers::pi * unit(random);
        // The remainder is cast to int before 4 is taken off, because the generator's values are
        // unsigned and would wrap instead of going negative. The factor runs from 1 - 4 × 2^-52 to
        // 1 + 4 × 2^-52.
        const double length = 1e-12 * (1 + static_cast<double>(static_cast<int>(random() % 9) - 4) * 0x1p-52);
        append_triangle(input, {0, 0, 0}, {0, 0, 1}, {length * std::cos(angle), length * std::sin(angle), 0});
    }
    // Exactly at the bound, so the normal is (0, 0, 1). The next double, on the line below, is
    // over it and gives a normal along +y.
    append_triangle(input, {0, 0, 0}, {0, 0, 1}, {1e-12, 0, 0});
    append_triangle(input, {0, 0, 0}, {0, 0, 1}, {std::nextafter(1e-12, 1.0), 0, 0});
    // Cross products (0, 0, s) x (c1, c2, 0) = (-s c2, s c1, 0) and (s, 0, 0) x (0, c1, c2) =
    // (0, -s c2, s c1), exact for a power-of-two s, with c2 a float midpoint and c1 the rest of
    // a unit length.
    std::uniform_real_distribution<float> share(0.05f, 0.95f);
    for (int i = 0; i < 20000; ++i) {
        const float f = share(random);
        // A float has 24 significant bits and the midpoint needs 25, so a double holds it exactly.
        // For f = 0.5 the next float is 0.5 + 2^-24 and the midpoint is 0.5 + 2^-25.
        const double midpoint = static_cast<double>(f) + (std::nextafter(f, 2.0f) - f) / 2.0;
        const double rest = std::sqrt(1 - midpoint * midpoint);
        // s runs from 2^-30 to 2^29. Even the smallest, about 9e-10, keeps the length over the
        // degenerate bound.
        const double s = std::ldexp(1.0, static_cast<int>(random() % 60) - 30);
        // The two forms put the midpoint on different axes and signs: +x here, -z in the other.
        if (i % 2) append_triangle(input, {0, 0, 0}, {0, 0, s}, {rest, -midpoint, 0});
        else append_triangle(input, {0, 0, 0}, {s, 0, 0}, {0, -midpoint, rest});
    }
    const std::string written = file_of(input), defined = defined_stl(input);
    ASSERT_EQ(written.size(), defined.size());
    std::size_t differing = 0;
    for (std::size_t k = 0; k < input.size() / 72; ++k) {
        const std::size_t at = 84 + 50 * k;
        // The counter goes up only for records that differ, and only the first five are printed,
        // so a broken writer does not flood the log. Comparing bytes also tells -0 from 0.
        if (std::memcmp(written.data() + at, defined.data() + at, 50) != 0 && ++differing <= 5)
            ADD_FAILURE() << "triangle " << k << " differs from the definition";
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(written.substr(0, 84), defined.substr(0, 84));
}

TEST(StlWriter, RefusesBadLengthsAndCoordinates) {
    const std::string good = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The limits are tested from both sides. A coordinate is refused when it is not finite or
    // would round to an infinite float: 0x1.ffffffp+127 is the tie between FLT_MAX and 2^128 and
    // rounds up, while the double just under it rounds down to FLT_MAX. The block of zero bytes is
    // a valid input of 1,000,000 degenerate triangles; one more triangle is too many.
    struct Case {
        const char* what;
        std::string input;
        std::string answer;
    } cases[] = {
        {"no bytes", "", local_geometry::kBadLength},
        {"73 bytes", good + "x", local_geometry::kBadLength},
        {"71 bytes", good.substr(0, 71), local_geometry::kBadLength},
        {"1,000,001 triangles", std::string(72'000'072, '\0'), local_geometry::kBadLength},
        {"NaN", triangle({0, 0, 0}, {1, nan, 0}, {0, 1, 0}), local_geometry::kBadCoordinate},
        {"infinity", triangle({0, 0, 0}, {1, 0, 0}, {0, 1, inf}), local_geometry::kBadCoordinate},
        {"minus infinity", triangle({-inf, 0, 0}, {1, 0, 0}, {0, 1, 0}), local_geometry::kBadCoordinate},
        {"1e39, finite only as a double", triangle({0, 0, 0}, {1e39, 0, 0}, {0, 1, 0}), local_geometry::kBadCoordinate},
        {"-1e39", triangle({0, 0, 0}, {1, 0, 0}, {0, -1e39, 0}), local_geometry::kBadCoordinate},
        {"halfway past the largest float", triangle({0, 0, 0x1.ffffffp+127}, {1, 0, 0}, {0, 1, 0}),
         local_geometry::kBadCoordinate},
        {"a bad corner in the last of many triangles",
         testing_support::torus_mesh({0, 0, 0}, 20, 6, 40, 20) + triangle({0, 0, 0}, {1, 0, 0}, {0, 1, nan}),
         local_geometry::kBadCoordinate},
        {"1,000,000 triangles", std::string(72'000'000, '\0'), "(written)"},
        {"the largest float", triangle({0, 0, 0}, {FLT_MAX, 0, 0}, {0, 1, 0}), "(written)"},
        {"just under halfway past the largest float", triangle({0, 0, 0}, {0x1.fffffefffffffp+127, 0, 0}, {0, 1, 0}),
         "(written)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal_of(c.input), c.answer);
    }
}

TEST(StlWriter, CoordinatesAreRoundedToFloatAndOtherwiseUnchanged) {
    const std::string file = file_of(triangle({0.1, -2.5e-7, 1e30}, {0x1.fffffefffffffp+127, 1e-320, 0}, {0, 1, 0}));
    const float expected[9] = {0.1f, -2.5e-7f, 1e30f, FLT_MAX, 0.0f, 0, 0, 1, 0};
    // Coordinates start at 96, after 84 bytes of header and count and 12 of normal. 1e-320 is far
    // below the smallest float and becomes 0.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(float_at(file, 96 + 4 * i), expected[i]) << "coordinate " << i;
}

TEST(StlWriter, ClosedMeshesPassAdmeshAndTheSlicer) {
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        std::string input;
        testing_support::StlExpectation want;
    } cases[] = {
        {"box.stl", testing_support::box_mesh({-5, 2.5, 0}, {15, 12.5, 30}), {12, 20, 10, 30, 6000}},
        {"torus.stl", testing_support::torus_mesh({40, 40, 6}, 20, 6, 40, 20), {1600, 52, 52, 12, 0}},
    };
    // Not const, because a volume of 0 in the table means "take it from the mesh" and is filled in
    // here. The box has its exact 20 × 10 × 30 = 6000, but a faceted torus does not have the
    // volume of the smooth one.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.want.volume == 0) c.want.volume = testing_support::mesh_volume(c.input);
        const std::filesystem::path path = dir / c.name;
        testing_support::write_file(path, file_of(c.input));
        // A fatal assertion inside a helper only leaves the helper; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(testing_support::expect_clean_stl(path, c.want));
    }
}

}  // namespace
