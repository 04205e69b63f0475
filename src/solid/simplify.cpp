/*
 * Thins closed rings by repeatedly removing the corner nearest the line through its neighbours.
 * Each ring is a linked list of indices beside a heap of candidates; a removal relinks the two
 * neighbours and measures them again.
 */
#include "solid/detail.hpp"

#include <queue>
#include <tuple>
#include <vector>

namespace solid::detail {
namespace {

// Squared distance of p from the line through a and b (from a itself when a and b coincide).
double line_distance_squared(const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
    // Subtracts as integers first, since large grid coordinates exceed what a double holds
    // exactly.
    const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
    const double px = static_cast<double>(p.X - a.X), py = static_cast<double>(p.Y - a.Y);
    const double length_squared = dx * dx + dy * dy;
    if (length_squared == 0) return px * px + py * py;
    // For p = (5,3) and the line from (0,0) to (10,0), cross is 30 and the result 900 / 100 = 9.
    const double cross = dx * py - dy * px;
    return cross * cross / length_squared;
}

ClipperLib::Path simplify_ring(const ClipperLib::Path& ring, double epsilon_squared) {
    const std::size_t n = ring.size();
    if (n <= 3) return ring;
    std::vector<std::size_t> prev(n), next(n);
    std::vector<unsigned> version(n, 0);
    std::vector<bool> removed(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    // Smallest distance first; equal distances by position, so the result does not depend on
    // the heap's internals.
    using Entry = std::tuple<double, std::size_t, unsigned>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    auto push = [&](std::size_t i) {
        const double d = line_distance_squared(ring[i], ring[prev[i]], ring[next[i]]);
        // The version rises in both branches, so older heap entries of this corner go stale even
        // when it no longer qualifies. The strict comparison means that epsilon 0 removes nothing.
        if (d < epsilon_squared) queue.emplace(d, i, ++version[i]);
        else ++version[i];
    };
    for (std::size_t i = 0; i < n; ++i) push(i);
    std::size_t left = n;
    while (!queue.empty() && left > 3) {
        const auto [d, i, v] = queue.top();
        queue.pop();
        // Heap entries cannot be changed in place, so outdated ones are skipped here.
        if (removed[i] || v != version[i]) continue;
        removed[i] = true;
        --left;
        const std::size_t a = prev[i], b = next[i];
        next[a] = b;
        prev[b] = a;
        push(a);
        push(b);
    }
    ClipperLib::Path out;
    out.reserve(left);
    // Walking the indices in order keeps the ring's direction.
    for (std::size_t i = 0; i < n; ++i)
        if (!removed[i]) out.push_back(ring[i]);
    return out;
}

}  // namespace

ClipperLib::Paths simplify_rings(const ClipperLib::Paths& rings, double epsilon) {
    ClipperLib::Paths out;
    out.reserve(rings.size());
    for (const ClipperLib::Path& ring : rings) out.push_back(simplify_ring(ring, epsilon * epsilon));
    return out;
}

}  // namespace solid::detail
