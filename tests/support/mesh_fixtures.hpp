#pragma once
// Closed triangle meshes in the STL export's input form: nine little-endian 64-bit floats per
// triangle, corners counter-clockwise seen from outside.
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace testing_support {

using Point = std::array<double, 3>;

inline void append_triangle(std::string& bytes, const Point& a, const Point& b, const Point& c) {
    for (const Point* p : {&a, &b, &c})
        for (double v : *p) {
            char raw[8];
            std::memcpy(raw, &v, 8);
            bytes.append(raw, 8);
        }
}

// An axis-aligned box from `low` to `high`: 12 triangles.
inline std::string box_mesh(const Point& low, const Point& high) {
    auto corner = [&](int x, int y, int z) { return Point{x ? high[0] : low[0], y ? high[1] : low[1], z ? high[2] : low[2]}; };
    // Each face as four corners, counter-clockwise seen from outside.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    std::string bytes;
    for (const auto& f : faces) {
        Point q[4];
        for (int i = 0; i < 4; ++i) q[i] = corner(f[i][0], f[i][1], f[i][2]);
        append_triangle(bytes, q[0], q[1], q[2]);
        append_triangle(bytes, q[0], q[2], q[3]);
    }
    return bytes;
}

// A torus around the z axis through `centre`: ring radius `R`, tube radius `r`, `around` x
// `tube` quads, two triangles each. Every corner is computed once, so neighbouring triangles
// share their corners exactly. With `around` and `tube` multiples of 4 the extremes are corners:
// the torus spans 2(R + r) by 2(R + r) by 2r.
inline std::string torus_mesh(const Point& centre, double R, double r, int around, int tube) {
    std::vector<Point> grid(static_cast<std::size_t>(around * tube));
    auto at = [&](int i, int j) -> Point& { return grid[static_cast<std::size_t>((i % around) * tube + (j % tube))]; };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double theta = 2 * std::numbers::pi * i / around, phi = 2 * std::numbers::pi * j / tube;
            const double ring = R + r * std::cos(phi);
            at(i, j) = {centre[0] + ring * std::cos(theta), centre[1] + ring * std::sin(theta),
                        centre[2] + r * std::sin(phi)};
        }
    std::string bytes;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            append_triangle(bytes, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            append_triangle(bytes, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return bytes;
}

// The enclosed volume by the divergence theorem: the sum of the signed tetrahedra from the origin.
inline double mesh_volume(const std::string& bytes) {
    double volume = 0;
    for (std::size_t t = 0; t + 72 <= bytes.size(); t += 72) {
        double c[9];
        std::memcpy(c, bytes.data() + t, sizeof c);
        volume += (c[0] * (c[4] * c[8] - c[5] * c[7]) - c[1] * (c[3] * c[8] - c[5] * c[6]) +
                   c[2] * (c[3] * c[7] - c[4] * c[6])) / 6;
    }
    return volume;
}

}  // namespace testing_support
