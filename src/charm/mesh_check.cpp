// Whether a candidate with its hole is closed: corners welded by their coordinates to four
// decimals, every edge of a proper triangle shared by exactly two triangles.
#include "charm/charm.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace charm {
namespace {

// Fixed notation, four decimals, rounded to nearest with ties to even; a negative value keeps
// its sign even when it rounds to zero ("-0.0000"), negative zero included.
void append_coordinate(std::string& key, float v) {
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
    key.append(text, r.ptr);
}

}  // namespace

bool mesh_closed(const std::vector<float>& triangles) {
    std::unordered_map<std::string, std::uint32_t> numbers;
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    numbers.reserve(triangles.size() / 9);
    edges.reserve(triangles.size() / 3);
    std::string key;
    for (std::size_t t = 0; t + 9 <= triangles.size(); t += 9) {
        std::uint32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            key.clear();
            for (int axis = 0; axis < 3; ++axis) {
                if (axis) key.push_back(',');
                append_coordinate(key, triangles[t + 3 * c + axis]);
            }
            corner[c] = numbers.try_emplace(key, static_cast<std::uint32_t>(numbers.size())).first->second;
        }
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) continue;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = corner[c], b = corner[(c + 1) % 3];
            const std::uint64_t edge = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            ++edges[edge];
        }
    }
    for (const auto& [edge, count] : edges)
        if (count != 2) return false;
    return true;
}

}  // namespace charm
