#include "keycap/complexity.hpp"

#include <algorithm>
#include <vector>

namespace keycap {
namespace {

struct Edge {
    Point a, b;
    double low, high;  // heights spanned
};

bool stop_asked(const common::CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

std::vector<Edge> edges_of(const Glyph& glyph) {
    std::vector<Edge> edges;
    auto add = [&](const Ring& ring) {
        std::size_t n = ring.size();
        if (n >= 2 && ring.front() == ring.back()) --n;
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = ring[i], b = ring[(i + 1) % n];
            if (a == b) continue;
            edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
        }
    };
    for (const Region& region : glyph.regions) {
        add(region.outer);
        for (const Ring& hole : region.holes) add(hole);
    }
    return edges;
}

int orientation(Point p, Point q, Point r) {
    const double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// A proper crossing: each edge has the other's ends strictly on both sides. Edges that share a
// corner or merely touch do not count.
bool cross(const Edge& e, const Edge& f) {
    return orientation(e.a, e.b, f.a) * orientation(e.a, e.b, f.b) < 0 &&
           orientation(f.a, f.b, e.a) * orientation(f.a, f.b, e.b) < 0;
}

}  // namespace

OutlineWork measure_outline(const Glyph& glyph, const common::CancelFlag& cancel) {
    OutlineWork work;
    std::vector<Edge> edges = edges_of(glyph);
    std::vector<double> heights;
    heights.reserve(edges.size() * 2);
    for (const Edge& e : edges) heights.insert(heights.end(), {e.low, e.high});
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    for (const Edge& e : edges) {
        const auto from = std::lower_bound(heights.begin(), heights.end(), e.low);
        const auto to = std::upper_bound(from, heights.end(), e.high);
        work.sweep += static_cast<std::uint64_t>(to - from);
    }
    if (work.sweep > kMaxSweepWork) return work;

    // Edges by their lowest height; each is tested against the edges still open at that height.
    // The pairs tested are bounded by the sweep figure (times how many edges start at one height),
    // so this stays within the same budget.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.low < r.low; });
    std::vector<const Edge*> open;
    std::uint64_t tests = 0;
    for (const Edge& e : edges) {
        std::size_t kept = 0;
        for (const Edge* f : open) {
            if (f->high < e.low) continue;  // closed below this edge
            open[kept++] = f;
            if (cross(e, *f) && ++work.crossings > kMaxCrossings) return work;
            if ((++tests & 0xFFFF) == 0 && stop_asked(cancel)) return work;
        }
        open.resize(kept);
        open.push_back(&e);
        if (tests > 4 * kMaxSweepWork) {
            work.sweep = kMaxSweepWork + 1;  // many edges start at one height: as costly
            return work;
        }
    }
    return work;
}

std::optional<std::string> outline_too_complex(const Glyph& glyph, const common::CancelFlag& cancel,
                                               const char* cancelled_text) {
    const OutlineWork work = measure_outline(glyph, cancel);
    if (stop_asked(cancel)) return std::string(cancelled_text);
    if (work.sweep > kMaxSweepWork || work.crossings > kMaxCrossings) return kOutlineTooComplex + glyph.name;
    return std::nullopt;
}

}  // namespace keycap
