// Ear clipping. Each step takes the first ear of the current list (counted from the list's first
// position): a convex corner whose triangle holds no other live point strictly inside. Without an
// ear it takes the first convex corner, and without one of those the flattest corner.
//
// Rescanning the whole list and testing every live point at each step would be quadratic or
// worse. Instead each corner's ear status is cached and recomputed only when it can have changed:
// a corner's convexity and triangle change only when a neighbour is clipped, and a corner that is
// not an ear stays so while the live point that blocked it (its witness) remains. The blocking
// points are looked up in a tree of live points. The answers are the same as those of the full
// scan.
#include "maker/mesh.hpp"

#include "maker/input.hpp"
#include "maker/mesh_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace maker::mesh {
namespace {

using detail::RankSet;

using detail::kNoIndex;

double corner_cross(Point prev, Point cur, Point next) {
    return (cur.x - prev.x) * (next.y - cur.y) - (cur.y - prev.y) * (next.x - cur.x);
}

// Strictly inside: the three edge cross products share one strict sign; a point on an edge or a
// corner does not count.
bool strictly_inside(Point p, Point a, Point b, Point c) {
    const double c1 = (p.x - a.x) * (c.y - a.y) - (p.y - a.y) * (c.x - a.x);
    const double c2 = (p.x - b.x) * (a.y - b.y) - (p.y - b.y) * (a.x - b.x);
    const double c3 = (p.x - c.x) * (b.y - c.y) - (p.y - c.y) * (b.x - c.x);
    return (c1 > 0 && c2 > 0 && c3 > 0) || (c1 < 0 && c2 < 0 && c3 < 0);
}

// The live points of the list in a k-d tree whose nodes count their live points: a query descends
// only into non-empty nodes whose box meets the triangle, so a long thin triangle across an empty
// interior costs a few boxes per level instead of every cell along its length.
class LivePoints {
public:
    explicit LivePoints(const std::vector<Point>& pts) : pts_(pts) {
        const std::size_t n = pts.size();
        double extent = 1;
        for (const Point& p : pts) extent = std::max({extent, std::abs(p.x), std::abs(p.y)});
        // Far above the rounding of a cross product against a box corner; a point this close to
        // a triangle is looked at, the full test decides. Node boxes are stored widened by it.
        pad_ = 1e-9 * extent;
        items_.resize(n);
        for (std::uint32_t r = 0; r < n; ++r) items_[r] = r;
        leaf_of_.resize(n);
        pos_.resize(n);
        nodes_.reserve(2 * (n / kLeaf + 1));
        build(0, static_cast<std::uint32_t>(n), kNoIndex);
        for (std::uint32_t i = 0; i < n; ++i) pos_[items_[i]] = i;
    }

    void remove(std::uint32_t r) {
        std::uint32_t node = leaf_of_[r];
        Node& leaf = nodes_[node];
        const std::uint32_t last = leaf.lo + leaf.live - 1, other = items_[last];
        items_[pos_[r]] = other;
        pos_[other] = pos_[r];
        items_[last] = r;
        pos_[r] = last;
        for (; node != kNoIndex; node = nodes_[node].parent) --nodes_[node].live;
    }

    // A live point other than ra, rb, rc strictly inside the counter-clockwise triangle of those
    // three, or kNoIndex.
    std::uint32_t inside(std::uint32_t ra, std::uint32_t rb, std::uint32_t rc) const {
        const Point a = pts_[ra], b = pts_[rb], c = pts_[rc];
        const double x0 = std::min({a.x, b.x, c.x}) - pad_, x1 = std::max({a.x, b.x, c.x}) + pad_;
        const double y0 = std::min({a.y, b.y, c.y}) - pad_, y1 = std::max({a.y, b.y, c.y}) + pad_;
        std::uint32_t stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (node.live == 0 || node.x0 > x1 || node.x1 < x0 || node.y0 > y1 || node.y1 < y0) continue;
            if (outside(node, a, b) || outside(node, b, c) || outside(node, c, a)) continue;
            if (node.left == kNoIndex) {
                for (std::uint32_t i = node.lo, end = node.lo + node.live; i < end; ++i) {
                    const std::uint32_t r = items_[i];
                    if (r == ra || r == rb || r == rc) continue;
                    if (strictly_inside(pts_[r], a, b, c)) return r;
                }
                continue;
            }
            stack[top++] = node.right;
            stack[top++] = node.left;
        }
        return kNoIndex;
    }

private:
    static constexpr std::uint32_t kLeaf = 8;

    struct Node {
        double x0, y0, x1, y1;
        std::uint32_t lo, live, left, right, parent;
    };

    // Every corner of the node's (widened) box lies strictly to the right of the line p -> q.
    static bool outside(const Node& n, Point p, Point q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        for (const double x : {n.x0, n.x1})
            for (const double y : {n.y0, n.y1})
                if (dx * (y - p.y) - dy * (x - p.x) >= 0) return false;
        return true;
    }

    // Splits items_[lo, hi) at the median of the box's longer side; answers the node's index.
    std::uint32_t build(std::uint32_t lo, std::uint32_t hi, std::uint32_t parent) {
        const std::uint32_t id = static_cast<std::uint32_t>(nodes_.size());
        Node node{pts_[items_[lo]].x, pts_[items_[lo]].y, pts_[items_[lo]].x, pts_[items_[lo]].y,
                  lo, hi - lo, kNoIndex, kNoIndex, parent};
        for (std::uint32_t i = lo; i < hi; ++i) {
            const Point p = pts_[items_[i]];
            node.x0 = std::min(node.x0, p.x);
            node.y0 = std::min(node.y0, p.y);
            node.x1 = std::max(node.x1, p.x);
            node.y1 = std::max(node.y1, p.y);
        }
        node.x0 -= pad_;
        node.y0 -= pad_;
        node.x1 += pad_;
        node.y1 += pad_;
        nodes_.push_back(node);
        if (hi - lo <= kLeaf) {
            for (std::uint32_t i = lo; i < hi; ++i) leaf_of_[items_[i]] = id;
            return id;
        }
        const bool by_x = node.x1 - node.x0 >= node.y1 - node.y0;
        const std::uint32_t mid = lo + (hi - lo) / 2;
        std::nth_element(items_.begin() + lo, items_.begin() + mid, items_.begin() + hi,
                         [&](std::uint32_t u, std::uint32_t v) {
                             const Point pu = pts_[u], pv = pts_[v];
                             return by_x ? (pu.x < pv.x || (pu.x == pv.x && u < v))
                                         : (pu.y < pv.y || (pu.y == pv.y && u < v));
                         });
        const std::uint32_t left = build(lo, mid, id);
        const std::uint32_t right = build(mid, hi, id);
        nodes_[id].left = left;
        nodes_[id].right = right;
        return id;
    }

    const std::vector<Point>& pts_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> items_, pos_, leaf_of_;
    double pad_ = 0;
};

class Clipper {
public:
    // pts: the ring's points in list order.
    explicit Clipper(std::vector<Point> pts)
        : pts_(std::move(pts)), n_(static_cast<std::uint32_t>(pts_.size())), live_(pts_), convex_(n_),
          candidates_(n_) {
        next_.resize(n_);
        prev_.resize(n_);
        for (std::uint32_t r = 0; r < n_; ++r) {
            next_[r] = r + 1 == n_ ? 0 : r + 1;
            prev_[r] = r == 0 ? n_ - 1 : r - 1;
        }
        cross_.resize(n_);
        dirty_.assign(n_, 1);
        ear_.assign(n_, 0);
        alive_.assign(n_, 1);
        witness_.assign(n_, kNoIndex);
        waiting_.assign(n_, kNoIndex);
        for (std::uint32_t r = 0; r < n_; ++r) corner(r);
    }

    // The corner to clip next, by the rules of the list search.
    std::uint32_t choose() {
        for (std::uint32_t r = candidates_.first(); r != kNoIndex; r = candidates_.first()) {
            if (!dirty_[r]) return r;  // a known ear
            dirty_[r] = 0;
            const std::uint32_t blocker = live_.inside(prev_[r], r, next_[r]);
            if (blocker == kNoIndex) return ear_[r] = 1, r;
            ear_[r] = 0;
            candidates_.erase(r);
            witness_[r] = blocker;
            waits_.push_back({r, waiting_[blocker]});
            waiting_[blocker] = static_cast<std::uint32_t>(waits_.size() - 1);
        }
        if (std::uint32_t r = convex_.first(); r != kNoIndex) return r;
        return flattest();
    }

    // Emits nothing itself: the caller reads prev, r, next first.
    void clip(std::uint32_t r) {
        const std::uint32_t p = prev_[r], q = next_[r];
        next_[p] = q;
        prev_[q] = p;
        alive_[r] = 0;
        if (r == head_) head_ = q;
        live_.remove(r);
        convex_.erase(r);
        candidates_.erase(r);
        if (by_cross_) by_cross_->erase({std::abs(cross_[r]), r});
        // Corners that r alone kept from being ears may be ears now.
        for (std::uint32_t w = waiting_[r]; w != kNoIndex; w = waits_[w].next) {
            const std::uint32_t v = waits_[w].corner;
            if (alive_[v] && witness_[v] == r && !dirty_[v]) {
                dirty_[v] = 1;
                witness_[v] = kNoIndex;
                candidates_.insert(v);
            }
        }
        corner(p);
        corner(q);
    }

    std::uint32_t prev(std::uint32_t r) const { return prev_[r]; }
    std::uint32_t next(std::uint32_t r) const { return next_[r]; }
    std::uint32_t head() const { return head_; }

private:
    struct Wait {
        std::uint32_t corner, next;
    };

    // Recomputes corner r after a change of its neighbours.
    void corner(std::uint32_t r) {
        const double old = cross_[r];
        cross_[r] = corner_cross(pts_[prev_[r]], pts_[r], pts_[next_[r]]);
        if (by_cross_) {
            by_cross_->erase({std::abs(old), r});
            by_cross_->insert({std::abs(cross_[r]), r});
        }
        dirty_[r] = 1;
        ear_[r] = 0;
        witness_[r] = kNoIndex;
        if (cross_[r] > kConvex) {
            convex_.insert(r);
            candidates_.insert(r);
        } else {
            convex_.erase(r);
            candidates_.erase(r);
        }
    }

    // The live corner with the smallest absolute cross product, the first in list order on a tie.
    // Rarely needed, so its index is built on first use and kept up to date from then on.
    std::uint32_t flattest() {
        if (!by_cross_) {
            by_cross_.emplace();
            for (std::uint32_t r = 0; r < n_; ++r)
                if (alive_[r]) by_cross_->insert({std::abs(cross_[r]), r});
        }
        return by_cross_->begin()->second;
    }

    std::vector<Point> pts_;
    std::uint32_t n_;
    LivePoints live_;
    RankSet convex_, candidates_;  // candidates: convex corners that are ears or not yet tested
    std::vector<std::uint32_t> next_, prev_, witness_, waiting_;
    std::vector<double> cross_;
    std::vector<std::uint8_t> dirty_, ear_, alive_;
    std::vector<Wait> waits_;  // per blocking point, a chain of the corners it blocks
    std::optional<std::set<std::pair<double, std::uint32_t>>> by_cross_;
    std::uint32_t head_ = 0;
};

}  // namespace

Result<std::vector<std::uint32_t>> triangulate(const Ring& ring, const common::CancelFlag& cancel) {
    const std::size_t n = ring.size();
    std::vector<std::uint32_t> out;
    if (n < 3) return out;
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    if (contours::area(ring) < 0) std::reverse(order.begin(), order.end());
    if (n == 3) return order;

    std::vector<Point> pts(n);
    for (std::size_t r = 0; r < n; ++r) pts[r] = ring[order[r]];
    Clipper clipper(std::move(pts));
    out.reserve(3 * (n - 2));
    for (std::size_t step = 0; step + 3 < n; ++step) {
        if (auto stop = input::check(cancel)) return fail(*stop);
        const std::uint32_t r = clipper.choose();
        out.push_back(order[clipper.prev(r)]);
        out.push_back(order[r]);
        out.push_back(order[clipper.next(r)]);
        clipper.clip(r);
    }
    const std::uint32_t a = clipper.head(), b = clipper.next(a), c = clipper.next(b);
    out.push_back(order[a]);
    out.push_back(order[b]);
    out.push_back(order[c]);
    return out;
}

}  // namespace maker::mesh
