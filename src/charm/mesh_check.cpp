// Whether a candidate with its hole is closed: corners welded by their coordinates to four
// decimals, every edge of a proper triangle shared by exactly two triangles.
#include "charm/charm.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace charm {
namespace {

// A coordinate written in fixed notation with four decimals, as a number: the text rounds the
// float's exact value to the nearest ten-thousandth, ties to even, which is what rounding
// v * 10^4 gives (exact in a double: 24 bits times 14). A negative value that rounds to zero
// still prints its minus sign ("-0.0000"), so it is a class of its own; doubling the others
// keeps it apart from all of them.
std::int64_t written(float v) {
    const double scaled = std::nearbyint(static_cast<double>(v) * 1e4);
    const auto n = static_cast<std::int64_t>(scaled);
    return n == 0 && std::signbit(v) ? 1 : 2 * n;
}

struct Corner {
    std::int64_t x, y, z;
    bool operator==(const Corner&) const = default;
};

struct CornerHash {
    std::size_t operator()(const Corner& c) const {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

bool mesh_closed(const std::vector<float>& triangles) {
    std::unordered_map<Corner, std::uint32_t, CornerHash> numbers;
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    numbers.reserve(triangles.size() / 9);
    edges.reserve(triangles.size() / 3);
    for (std::size_t t = 0; t + 9 <= triangles.size(); t += 9) {
        std::uint32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            const float* p = &triangles[t + 3 * c];
            const Corner key{written(p[0]), written(p[1]), written(p[2])};
            corner[c] = numbers.try_emplace(key, static_cast<std::uint32_t>(numbers.size())).first->second;
        }
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) continue;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = corner[c], b = corner[(c + 1) % 3];
            ++edges[(static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b)];
        }
    }
    for (const auto& [edge, count] : edges)
        if (count != 2) return false;
    return true;
}

}  // namespace charm
