#pragma once
// Sorting rings into regions the plain way: every ring's inside point (the one the classifier
// asks about) tested against every larger ring, nearest first, with no box or grid to pass any of
// them over. The tests hold the classification to it region for region and point for point.
#include "maker/contours.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace classify_reference {

// The regions, and in `tests` the number of containment tests made.
inline std::vector<maker::contours::Region> classify(std::vector<maker::contours::Ring> rings, std::uint64_t& tests) {
    const std::size_t n = rings.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(maker::contours::area(rings[a])) > std::abs(maker::contours::area(rings[b]));
    });
    std::vector<std::size_t> parent(n, 0);
    std::vector<std::uint32_t> depth(n, 0);
    tests = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto p = maker::contours::inside_point(rings[order[i]]);
        for (std::size_t j = i; j-- > 0;) {
            ++tests;
            if (!maker::contours::contains(rings[order[j]], p)) continue;
            parent[i] = j;
            depth[i] = depth[j] + 1;
            break;
        }
    }
    std::vector<maker::contours::Region> regions;
    std::vector<std::size_t> region_of(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 != 0) continue;
        region_of[i] = regions.size();
        regions.push_back({rings[order[i]], {}});
    }
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 != 0) regions[region_of[parent[i]]].holes.push_back(rings[order[i]]);
    return regions;
}

}  // namespace classify_reference
