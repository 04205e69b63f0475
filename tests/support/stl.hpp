#pragma once
// A tiny binary STL writer for checking meshes with outside tools: 80-byte header, triangle
// count, then per triangle its normal, three corners and a zero attribute, all little-endian.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

inline void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline void put_f32(std::string& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

// `triangles`: nine floats per triangle, fronts counter-clockwise.
inline std::string binary_stl(const std::vector<float>& triangles) {
    std::string out(80, '\0');
    const std::size_t n = triangles.size() / 9;
    put_u32(out, static_cast<std::uint32_t>(n));
    for (std::size_t t = 0; t < n; ++t) {
        const float* p = &triangles[9 * t];
        const double ux = p[3] - p[0], uy = p[4] - p[1], uz = p[5] - p[2];
        const double vx = p[6] - p[0], vy = p[7] - p[1], vz = p[8] - p[2];
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0) nx /= len, ny /= len, nz /= len;
        put_f32(out, static_cast<float>(nx));
        put_f32(out, static_cast<float>(ny));
        put_f32(out, static_cast<float>(nz));
        for (int i = 0; i < 9; ++i) put_f32(out, p[i]);
        out.append(2, '\0');
    }
    return out;
}

}  // namespace test_support
