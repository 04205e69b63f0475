#pragma once
// Contour tracing the plain way: every boundary edge of every set pixel listed in a table of the
// canvas's corners, then the rings walked through the table. The tests hold the tracer, which
// reads the edges from the mask itself, to it ring for ring and point for point.
#include "maker/contours.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace trace_reference {

inline std::vector<maker::contours::Ring> trace(const std::vector<std::uint8_t>& mask, std::uint32_t width,
                                                std::uint32_t height) {
    constexpr std::uint32_t kNoEdge = std::numeric_limits<std::uint32_t>::max();
    const std::size_t stride = std::size_t{width} + 1;
    std::vector<std::uint32_t> slot_a(stride * (std::size_t{height} + 1), kNoEdge);
    std::vector<std::uint32_t> slot_b(slot_a.size(), kNoEdge);
    std::vector<std::uint32_t> from, to;
    std::vector<std::uint8_t> direction;  // 0 +x, 1 +y, 2 -x, 3 -y
    auto add = [&](std::size_t a, std::size_t b, std::uint8_t d) {
        const auto e = static_cast<std::uint32_t>(from.size());
        from.push_back(static_cast<std::uint32_t>(a));
        to.push_back(static_cast<std::uint32_t>(b));
        direction.push_back(d);
        (slot_a[a] == kNoEdge ? slot_a[a] : slot_b[a]) = e;
    };
    auto set = [&](std::uint32_t x, std::uint32_t y) { return mask[std::size_t{y} * width + x] != 0; };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!set(x, y)) continue;
            const std::size_t tl = y * stride + x, tr = tl + 1, bl = tl + stride, br = bl + 1;
            if (y == 0 || !set(x, y - 1)) add(tl, tr, 0);
            if (x + 1 == width || !set(x + 1, y)) add(tr, br, 1);
            if (y + 1 == height || !set(x, y + 1)) add(br, bl, 2);
            if (x == 0 || !set(x - 1, y)) add(bl, tl, 3);
        }
    static constexpr int kRank[4] = {2, 3, 0, 1};  // by turn: straight, right, back, left (on screen)
    std::vector<std::uint8_t> used(from.size(), 0);
    std::vector<maker::contours::Ring> rings;
    for (std::uint32_t start = 0; start < from.size(); ++start) {
        if (used[start]) continue;
        maker::contours::Ring ring;
        std::uint32_t cur = start;
        while (true) {
            used[cur] = 1;
            ring.push_back({static_cast<double>(from[cur] % stride), static_cast<double>(from[cur] / stride)});
            const std::uint32_t v = to[cur];
            const std::uint32_t a = slot_a[v] != kNoEdge && !used[slot_a[v]] ? slot_a[v] : kNoEdge;
            const std::uint32_t b = slot_b[v] != kNoEdge && !used[slot_b[v]] ? slot_b[v] : kNoEdge;
            if (a == kNoEdge && b == kNoEdge) break;
            if (a == kNoEdge || b == kNoEdge) {
                cur = a == kNoEdge ? b : a;
                continue;
            }
            const int ra = kRank[(direction[a] - direction[cur] + 4) % 4];
            const int rb = kRank[(direction[b] - direction[cur] + 4) % 4];
            cur = rb > ra ? b : a;
        }
        if (ring.size() >= 4) rings.push_back(std::move(ring));
    }
    return rings;
}

}  // namespace trace_reference
