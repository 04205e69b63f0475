#include "fonts/ring_union.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fonts {
namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Coordinates up to 2^29 keep every cross product below 2^62; a glyph on the 0.0001 mm grid is
// far inside that, anything else goes to the clipper.
constexpr cInt kLimit = cInt{1} << 29;

int orient(const IntPoint& a, const IntPoint& b, const IntPoint& c) {
    const cInt v = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    return (v > 0) - (v < 0);
}

// `p` on the closed segment [a, b], given that the three are on one line.
bool on_segment(const IntPoint& a, const IntPoint& b, const IntPoint& p) {
    return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
           p.Y <= std::max(a.Y, b.Y);
}

// Any common point of the closed segments, touching included.
bool meet(const IntPoint& p1, const IntPoint& p2, const IntPoint& q1, const IntPoint& q2) {
    const int o1 = orient(p1, p2, q1), o2 = orient(p1, p2, q2);
    const int o3 = orient(q1, q2, p1), o4 = orient(q1, q2, p2);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && on_segment(p1, p2, q1)) || (o2 == 0 && on_segment(p1, p2, q2)) ||
           (o3 == 0 && on_segment(q1, q2, p1)) || (o4 == 0 && on_segment(q1, q2, p2));
}

struct Edge {
    cInt min_x, max_x, min_y, max_y;
    std::uint32_t ring, index;
};

struct Box {
    cInt min_x = kLimit, max_x = -kLimit, min_y = kLimit, max_y = -kLimit;
};

// The winding number of `p` about `ring`; `p` is on none of its edges.
int winding(const Path& ring, const IntPoint& p) {
    int w = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const IntPoint& a = ring[i];
        const IntPoint& b = ring[i + 1 == n ? 0 : i + 1];
        if (a.Y <= p.Y) {
            if (b.Y > p.Y && orient(a, b, p) > 0) ++w;
        } else if (b.Y <= p.Y && orient(a, b, p) < 0) {
            --w;
        }
    }
    return w;
}

// Drops repeated corners and corners on the line through their neighbours (straight-through ones
// and the tips of zero-width spikes), as the clipper does: neither changes the filled area.
// Answers false when too little is left to enclose any area.
bool drop_flat_corners(const Path& ring, Path& out) {
    out.clear();
    for (const IntPoint& p : ring) {
        if (std::llabs(p.X) > kLimit || std::llabs(p.Y) > kLimit) return false;
        if (!out.empty() && out.back().X == p.X && out.back().Y == p.Y) continue;
        // The corner before `p` goes when it lies on the line from its own predecessor to `p`; so may
        // the one before that, once it is the last.
        while (out.size() >= 2 && orient(out[out.size() - 2], out.back(), p) == 0) out.pop_back();
        if (!out.empty() && out.back().X == p.X && out.back().Y == p.Y) continue;
        out.push_back(p);
    }
    // The seam: the last corners against the first ones, until both ends turn.
    std::size_t first = 0;
    for (bool changed = true; changed && out.size() - first >= 3;) {
        changed = false;
        const std::size_t n = out.size();
        if (out[n - 1].X == out[first].X && out[n - 1].Y == out[first].Y) {
            out.pop_back(), changed = true;
        } else if (orient(out[n - 2], out[n - 1], out[first]) == 0) {
            out.pop_back(), changed = true;
        } else if (orient(out[n - 1], out[first], out[first + 1]) == 0) {
            ++first, changed = true;
        }
    }
    if (first) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
    return out.size() >= 3;
}

}  // namespace

bool rings_already_united(const Paths& given, Paths& out) {
    if (given.empty() || given.size() > 0xFFFFFFFFu) return false;
    out.resize(given.size());
    for (std::size_t r = 0; r < given.size(); ++r)
        if (!drop_flat_corners(given[r], out[r])) return false;
    // From here on every ring has three corners or more, none repeated, no three in a line.
    const Paths& rings = out;
    std::size_t points = 0;
    std::vector<int> direction(rings.size());
    std::vector<Box> boxes(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const Path& ring = rings[r];
        const std::size_t n = ring.size();
        points += n;
        __int128 area = 0;
        Box& box = boxes[r];
        for (std::size_t i = 0; i < n; ++i) {
            const IntPoint& a = ring[i];
            const IntPoint& b = ring[i + 1 == n ? 0 : i + 1];
            area += static_cast<__int128>(a.X) * b.Y - static_cast<__int128>(b.X) * a.Y;
            box.min_x = std::min(box.min_x, a.X), box.max_x = std::max(box.max_x, a.X);
            box.min_y = std::min(box.min_y, a.Y), box.max_y = std::max(box.max_y, a.Y);
        }
        direction[r] = area > 0 ? 1 : -1;
    }

    // A glyph is simple when a sweep across x meets few edges at once; a budget proportional to its
    // size keeps an unusual one from costing more here than the clipper would.
    const std::size_t budget = 32 * points + 4096;
    std::size_t work = 0;

    std::vector<Edge> edges;
    edges.reserve(points);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const Path& ring = rings[r];
        for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
            const IntPoint& a = ring[i];
            const IntPoint& b = ring[i + 1 == n ? 0 : i + 1];
            edges.push_back({std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y),
                             static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(i)});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.min_x != b.min_x ? a.min_x < b.min_x : (a.ring != b.ring ? a.ring < b.ring : a.index < b.index);
    });
    std::vector<const Edge*> active;
    for (const Edge& e : edges) {
        std::size_t kept = 0;
        for (const Edge* a : active)
            if (a->max_x >= e.min_x) active[kept++] = a;
        active.resize(kept);
        work += kept + 1;
        if (work > budget) return false;
        const Path& ring_e = rings[e.ring];
        const IntPoint& e1 = ring_e[e.index];
        const IntPoint& e2 = ring_e[e.index + 1 == ring_e.size() ? 0 : e.index + 1];
        for (const Edge* a : active) {
            if (a->max_y < e.min_y || a->min_y > e.max_y) continue;
            if (a->ring == e.ring) {
                // Neighbours share one corner and, with no three corners on a line, only that.
                const std::size_t n = ring_e.size();
                if (a->index + 1 == e.index || e.index + 1 == a->index || (a->index == 0 && e.index + 1 == n) ||
                    (e.index == 0 && a->index + 1 == n))
                    continue;
            }
            const Path& ring_a = rings[a->ring];
            const IntPoint& a1 = ring_a[a->index];
            const IntPoint& a2 = ring_a[a->index + 1 == ring_a.size() ? 0 : a->index + 1];
            if (meet(e1, e2, a1, a2)) return false;
        }
        active.push_back(&e);
    }

    // No two rings meet, so each lies wholly inside or outside every other: the winding number
    // just outside a ring is that of its first corner about the others.
    for (std::size_t i = 0; i < rings.size(); ++i) {
        int w = 0;
        const IntPoint& p = rings[i].front();
        for (std::size_t j = 0; j < rings.size(); ++j) {
            if (j == i) continue;
            const Box& b = boxes[j];
            if (p.X < b.min_x || p.X > b.max_x || p.Y < b.min_y || p.Y > b.max_y) continue;
            work += rings[j].size();
            if (work > budget) return false;
            w += winding(rings[j], p);
        }
        // Filled on exactly one side, or the ring is no edge of the union.
        if (w != 0 && w != -direction[i]) return false;
        direction[i] = (w == 0) == (direction[i] > 0) ? 1 : -1;  // 1: kept as it runs
    }

    for (std::size_t r = 0; r < out.size(); ++r)
        if (direction[r] < 0) std::reverse(out[r].begin(), out[r].end());
    return true;
}

void unite_rings(const Paths& rings, ClipperLib::Clipper& clipper, Paths& out) {
    if (rings_already_united(rings, out)) return;
    out.clear();
    clipper.Clear();
    clipper.AddPaths(rings, ClipperLib::ptSubject, true);
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

}  // namespace fonts
