#pragma once
// Sorting rings into regions the plain way: every ring's inside point tested against every larger
// ring, nearest first, with no box or grid to pass any of them over. The tests hold the
// classification to it region for region and point for point.
#include "maker/contours.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace classify_reference {

inline maker::contours::Point inside_point(const maker::contours::Ring& ring) {
    using maker::contours::Point;
    const std::size_t n = ring.size();
    if (n < 3) return ring.empty() ? Point{} : ring[0];
    std::size_t i = 0;
    for (std::size_t j = 1; j < n; ++j)
        if (ring[j].x < ring[i].x || (ring[j].x == ring[i].x && ring[j].y < ring[i].y)) i = j;
    const Point cur = ring[i], prev = ring[(i + n - 1) % n], next = ring[(i + 1) % n];
    auto length = [](double x, double y) { return std::sqrt(x * x + y * y); };
    double lp = length(prev.x - cur.x, prev.y - cur.y), ln = length(next.x - cur.x, next.y - cur.y);
    if (lp == 0) lp = 1;
    if (ln == 0) ln = 1;
    const double step = 0.25 * std::min(lp, ln);
    const double ux = (prev.x - cur.x) / lp + (next.x - cur.x) / ln;
    const double uy = (prev.y - cur.y) / lp + (next.y - cur.y) / ln;
    const double ul = length(ux, uy);
    if (ul < 1e-12) return {cur.x + step, cur.y};
    const double dx = ux / ul, dy = uy / ul;
    double s = step;
    for (int k = 0; k < 8; ++k, s /= 2) {
        const Point candidate{cur.x + s * dx, cur.y + s * dy};
        if (maker::contours::contains(ring, candidate)) return candidate;
    }
    return {cur.x + (step / 256) * dx, cur.y + (step / 256) * dy};
}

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
        const auto p = inside_point(rings[order[i]]);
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
