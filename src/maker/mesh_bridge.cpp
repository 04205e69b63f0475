// Joining the holes into the outer ring, one by one, the hole with the greatest x first. From the
// hole's rightmost point a ray to +x finds the nearest edge of the merged ring so far; the bridge
// partner is the point of that edge's triangle seen at the smallest angle from the ray, or, when
// the ray meets nothing, the nearest point. The hole is spliced in after the partner.
//
// Every choice breaks ties by ring order, and the ring grows at the partners, so the merged ring
// is kept as a linked list whose nodes carry order labels (integers with gaps, relabelled when a
// gap runs out). Edges are indexed by horizontal bands and points by a grid; each query tests
// the candidates it finds with the full rule, so the result is the one a scan in ring order gives.
#include "maker/mesh.hpp"

#include "maker/input.hpp"
#include "maker/mesh_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace maker::mesh {
namespace {

using detail::Cells;

using detail::kNoIndex;

// IEEE 754 total order as an integer key (-0 below +0), so that sorting and "greatest" agree.
std::int64_t order_key(double v) {
    std::int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Index of the hole's point with the greatest x, the first on a tie.
std::size_t rightmost(const Ring& hole) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (order_key(hole[i].x) > order_key(hole[best].x)) best = i;
    return best;
}

// Inside or on the triangle: within its bounding box, and no two of its edge cross products of
// opposite strict sign. The box keeps a flat triangle from taking in its whole line.
bool in_triangle(Point p, Point a, Point b, Point c) {
    if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x}) || p.y < std::min({a.y, b.y, c.y}) ||
        p.y > std::max({a.y, b.y, c.y}))
        return false;
    const double c1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const double c2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    const double c3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    return (c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0);
}

class Merged {
public:
    Merged(const Ring& outer, const std::vector<Ring>& holes) {
        std::size_t total = outer.size();
        double x0 = outer[0].x, y0 = outer[0].y, x1 = x0, y1 = y0;
        auto widen = [&](const Ring& ring) {
            for (const Point& p : ring) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
        };
        widen(outer);
        for (const Ring& h : holes) {
            total += h.size() + 2;
            widen(h);
        }
        spacing_ = std::numeric_limits<std::uint64_t>::max() / (total + 2);
        nodes_.reserve(total);
        edges_.reserve(total);
        cells_.emplace(x0, y0, x1, y1, total, 2);
        cell_head_.assign(cells_->size(), kNoIndex);
        in_cell_.reserve(total);
        // Bands: a few hundred edges each, while a long edge is listed in few enough of them.
        const double bands = std::clamp(std::sqrt(static_cast<double>(total)) * 2, 1.0, 4096.0);
        bands_.emplace(x0, y0, x0, y1, static_cast<std::size_t>(bands), 1);
        band_head_.assign(bands_->rows, kNoIndex);

        for (std::size_t i = 0; i < outer.size(); ++i)
            add_node(outer[i], i + 1 == outer.size() ? 0 : static_cast<std::uint32_t>(i + 1),
                     (i + 1) * spacing_);
        for (std::uint32_t i = 0; i < outer.size(); ++i) add_edge(i);
    }

    // The partner node for the hole's bridge point m.
    std::uint32_t partner(Point m) const {
        const double u = m.x, t = m.y;
        std::uint32_t hit = kNoIndex;
        double w = 0;
        for (std::uint32_t k = band_head_[bands_->row(t)]; k != kNoIndex; k = listed_[k].next) {
            const std::uint32_t e = listed_[k].edge;
            const Edge& edge = edges_[e];
            const Point a = edge.a, b = edge.b;
            if ((t < a.y) == (t < b.y)) continue;
            const double x = a.x + (b.x - a.x) * ((t - a.y) / (b.y - a.y));
            if (x < u) continue;
            if (hit == kNoIndex || x < w || (x == w && label(edge.start) < label(edges_[hit].start))) {
                hit = e;
                w = x;
            }
        }
        if (hit == kNoIndex) return nearest(m);

        const Edge& edge = edges_[hit];
        const std::uint32_t r_node = edge.a.x > edge.b.x ? edge.start : nodes_[edge.start].next;
        const Point r = nodes_[r_node].p, wp{w, t};
        std::uint32_t best = kNoIndex;
        double best_ratio = 0;
        const double bx0 = std::min({u, w, r.x}), bx1 = std::max({u, w, r.x});
        const double by0 = std::min(t, r.y), by1 = std::max(t, r.y);
        const std::uint32_t c0 = cells_->col(bx0), c1 = cells_->col(bx1);
        for (std::uint32_t row = cells_->row(by0), r1 = cells_->row(by1); row <= r1; ++row)
            for (std::uint32_t col = c0; col <= c1; ++col)
                for (std::uint32_t k = cell_head_[std::size_t{row} * cells_->cols + col]; k != kNoIndex; k = in_cell_[k]) {
                    const Point p = nodes_[k].p;
                    if (p.x < u || !in_triangle(p, m, wp, r)) continue;
                    const double ratio = std::abs(p.y - t) / (p.x - u + kBridgeSlack);
                    if (best == kNoIndex || ratio < best_ratio || (ratio == best_ratio && label(k) < label(best))) {
                        best = k;
                        best_ratio = ratio;
                    }
                }
        return best == kNoIndex ? r_node : best;
    }

    // merged[..=m], hole[l..], hole[..l), hole[l], merged[m..]
    void splice(std::uint32_t m, const Ring& hole, std::size_t l) {
        const std::size_t k = hole.size();
        const std::uint32_t after = nodes_[m].next;
        std::uint64_t lo = label(m), hi = after == 0 ? std::numeric_limits<std::uint64_t>::max() : label(after);
        if ((hi - lo) / (k + 3) == 0) {
            relabel();
            lo = label(m);
            hi = after == 0 ? std::numeric_limits<std::uint64_t>::max() : label(after);
        }
        const std::uint64_t gap = (hi - lo) / (k + 3);
        const std::uint32_t first = static_cast<std::uint32_t>(nodes_.size());
        for (std::size_t j = 0; j <= k; ++j)
            add_node(hole[(l + j) % k], first + static_cast<std::uint32_t>(j) + 1, lo + gap * (j + 1));
        const std::uint32_t copy = static_cast<std::uint32_t>(nodes_.size());
        add_node(nodes_[m].p, after, lo + gap * (k + 2));
        // The old edge m -> after keeps its place in space and now starts at the copy of m.
        edges_[out_[m]].start = copy;
        out_[copy] = out_[m];
        nodes_[m].next = first;
        add_edge(m);
        for (std::uint32_t j = first; j <= copy - 1; ++j) add_edge(j);
    }

    Ring ring() const {
        Ring out;
        out.reserve(nodes_.size());
        std::uint32_t i = 0;
        do {
            out.push_back(nodes_[i].p);
            i = nodes_[i].next;
        } while (i != 0);
        return out;
    }

private:
    struct Node {
        Point p;
        std::uint32_t next;
        std::uint64_t label;
    };
    struct Edge {
        Point a, b;
        std::uint32_t start;
    };

    std::uint64_t label(std::uint32_t n) const { return nodes_[n].label; }

    void add_node(Point p, std::uint32_t next, std::uint64_t label) {
        const std::uint32_t id = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({p, next, label});
        out_.push_back(kNoIndex);
        std::uint32_t& head = cell_head_[cells_->cell(p)];
        in_cell_.push_back(head);
        head = id;
    }

    // Registers the edge from node n to its successor.
    void add_edge(std::uint32_t n) {
        const std::uint32_t e = static_cast<std::uint32_t>(edges_.size());
        const Point a = nodes_[n].p, b = nodes_[nodes_[n].next].p;
        edges_.push_back({a, b, n});
        out_[n] = e;
        for (std::uint32_t band = bands_->row(std::min(a.y, b.y)), last = bands_->row(std::max(a.y, b.y));
             band <= last; ++band) {
            listed_.push_back({e, band_head_[band]});
            band_head_[band] = static_cast<std::uint32_t>(listed_.size() - 1);
        }
    }

    void relabel() {
        std::uint32_t i = 0;
        std::uint64_t next = spacing_;
        do {
            nodes_[i].label = next;
            next += spacing_;
            i = nodes_[i].next;
        } while (i != 0);
    }

    // The node nearest to m by squared distance, the first in ring order on a tie.
    std::uint32_t nearest(Point m) const {
        std::uint32_t best = 0;
        double best_d = std::numeric_limits<double>::infinity();
        for (std::uint32_t k = 0; k < nodes_.size(); ++k) {
            const double dx = nodes_[k].p.x - m.x, dy = nodes_[k].p.y - m.y;
            const double d = dx * dx + dy * dy;
            if (d < best_d || (d == best_d && label(k) < label(best))) {
                best = k;
                best_d = d;
            }
        }
        return best;
    }

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> out_;  // per node, the edge that leaves it
    std::vector<Edge> edges_;
    std::optional<Cells> cells_, bands_;
    // Per cell a chain of its nodes, per band a chain of the edges that span it.
    std::vector<std::uint32_t> cell_head_, in_cell_, band_head_;
    struct Listed {
        std::uint32_t edge, next;
    };
    std::vector<Listed> listed_;
    std::uint64_t spacing_ = 0;
};

}  // namespace

Result<Ring> bridge(const Ring& outer, const std::vector<Ring>& holes, const common::CancelFlag& cancel) {
    // A hole without points has no bridge point; nothing can be joined to an empty ring.
    std::vector<std::size_t> by_x;
    for (std::size_t i = 0; i < holes.size(); ++i)
        if (!holes[i].empty()) by_x.push_back(i);
    if (by_x.empty() || outer.empty()) return outer;
    std::vector<std::int64_t> key(holes.size());
    for (std::size_t i : by_x) key[i] = order_key(holes[i][rightmost(holes[i])].x);
    std::stable_sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) { return key[a] > key[b]; });

    Merged merged(outer, holes);
    for (std::size_t i : by_x) {
        if (auto stop = input::check(cancel)) return fail(*stop);
        const Ring& hole = holes[i];
        const std::size_t l = rightmost(hole);
        merged.splice(merged.partner(hole[l]), hole, l);
    }
    return merged.ring();
}

}  // namespace maker::mesh
