/*
 * Builds the circular lists the ear clipper works on and reshapes them. Nodes sit in one vector
 * and link to each other by position, so links survive its growth, while a reference from at() may
 * not. Holes are joined to the outer ring one by one: find_bridge picks the place, split links the
 * two rings and filter tidies the joins. Removed nodes stay in the vector, merely unlinked.
 */
#include "common/earcut_rings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace common::earcut_detail {

std::int32_t Rings::insert(std::uint32_t index, std::int32_t last) {
    Node node{index, coords_[2 * index], coords_[2 * index + 1]};
    const auto n = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(node);
    if (last == kNone) {
        at(n).prev = at(n).next = n;
    } else {
        // The old successor of last must be read and relinked before last.next is overwritten.
        at(n).next = next(last);
        at(n).prev = last;
        at(next(last)).prev = n;
        at(last).next = n;
    }
    return n;
}

// Leaves n's own links as they were: callers still ask for next(n) or prev(n) after removing it.
void Rings::remove(std::int32_t n) {
    Node& p = at(n);
    at(p.next).prev = p.prev;
    at(p.prev).next = p.next;
    if (p.prev_z != kNone) at(p.prev_z).next_z = p.next_z;
    if (p.next_z != kNone) at(p.next_z).prev_z = p.prev_z;
}

// Sums twice the area, positive when counter-clockwise with y upwards: (0,0), (1,0), (1,1), (0,1)
// gives 2. Needs start < end, which ring checks.
double Rings::signed_area(std::size_t start, std::size_t end) const {
    double sum = 0;
    for (std::size_t i = start, j = end - 1; i < end; j = i++)
        sum += (coords_[2 * j] - coords_[2 * i]) * (coords_[2 * i + 1] + coords_[2 * j + 1]);
    return sum;
}

std::int32_t Rings::ring(std::size_t start, std::size_t end, bool clockwise) {
    if (start >= end) return kNone;
    std::int32_t last = kNone;
    if (clockwise == (signed_area(start, end) > 0)) {
        for (std::size_t i = start; i < end; ++i) last = insert(static_cast<std::uint32_t>(i), last);
    } else {
        for (std::size_t i = end; i-- > start;) last = insert(static_cast<std::uint32_t>(i), last);
    }
    // A lone point is its own next and passes this test as well, but removing it changes nothing,
    // so it stays as a ring of one.
    if (last != kNone && equals(last, next(last))) {
        remove(last);
        last = next(last);
    }
    return last;
}

bool Rings::on_segment(std::int32_t p, std::int32_t q, std::int32_t r) {
    const Node &a = at(p), &b = at(q), &c = at(r);
    return b.x <= std::max(a.x, c.x) && b.x >= std::min(a.x, c.x) && b.y <= std::max(a.y, c.y) &&
           b.y >= std::min(a.y, c.y);
}

bool Rings::intersects(std::int32_t p1, std::int32_t q1, std::int32_t p2, std::int32_t q2) {
    // Different signs put the ends of one segment on different sides of the other. Zero differs
    // from both signs, so most touches are caught here; the tests below settle collinear points.
    const int o1 = sign(area(p1, q1, p2)), o2 = sign(area(p1, q1, q2));
    const int o3 = sign(area(p2, q2, p1)), o4 = sign(area(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && on_segment(p1, p2, q1)) return true;
    if (o2 == 0 && on_segment(p1, q2, q1)) return true;
    if (o3 == 0 && on_segment(p2, p1, q2)) return true;
    if (o4 == 0 && on_segment(p2, q1, q2)) return true;
    return false;
}

bool Rings::crosses_polygon(std::int32_t a, std::int32_t b) {
    std::int32_t p = a;
    do {
        step();
        const std::int32_t q = next(p);
        // Comparing point indices also passes over edges that end at another copy of a or b.
        if (at(p).index != at(a).index && at(q).index != at(a).index && at(p).index != at(b).index &&
            at(q).index != at(b).index && intersects(p, q, a, b))
            return true;
        p = q;
    } while (p != a);
    return false;
}

bool Rings::locally_inside(std::int32_t a, std::int32_t b) {
    // At a convex corner b must lie between the two edges; at any other corner the inner side of
    // either edge is enough.
    if (area(prev(a), a, next(a)) < 0) return area(a, b, next(a)) >= 0 && area(a, prev(a), b) >= 0;
    return area(a, b, prev(a)) < 0 || area(a, next(a), b) < 0;
}

bool Rings::middle_inside(std::int32_t a, std::int32_t b) {
    const double px = (at(a).x + at(b).x) / 2, py = (at(a).y + at(b).y) / 2;
    bool inside = false;
    std::int32_t p = a;
    do {
        step();
        const Node &u = at(p), &v = at(u.next);
        if ((u.y > py) != (v.y > py) && v.y != u.y && px < (v.x - u.x) * (py - u.y) / (v.y - u.y) + u.x)
            inside = !inside;
        p = u.next;
    } while (p != a);
    return inside;
}

bool Rings::valid_diagonal(std::int32_t a, std::int32_t b) {
    // The index comparisons come first because crosses_polygon walks the whole ring.
    if (at(next(a)).index == at(b).index || at(prev(a)).index == at(b).index || crosses_polygon(a, b)) return false;
    const bool visible = locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b) &&
                         (area(prev(a), a, prev(b)) != 0 || area(a, prev(b), b) != 0);
    // A zero-length diagonal between two copies of one point joins two convex corners.
    const bool touching = equals(a, b) && area(prev(a), a, next(a)) > 0 && area(prev(b), b, next(b)) > 0;
    return visible || touching;
}

// The node passed in may itself be removed, so callers must carry on with the returned one.
std::int32_t Rings::filter(std::int32_t start, std::int32_t end) {
    if (start == kNone) return start;
    if (end == kNone) end = start;
    std::int32_t p = start;
    bool again;
    do {
        step();
        again = false;
        if (!at(p).steiner && (equals(p, next(p)) || area(prev(p), p, next(p)) == 0)) {
            if (lies_within(p, prev(p), next(p)))
                dropped_.push_back({at(p).index, at(prev(p)).index, at(next(p)).index});
            remove(p);
            // Steps back and moves the end there, because the removal can make the neighbours
            // collinear or equal in turn.
            p = end = prev(p);
            if (p == next(p)) break;
            again = true;
        } else {
            p = next(p);
        }
    } while (again || p != end);
    return end;
}

// Tells a point on the edge from a repeat or the tip of a spike. Between (0,0) and (3,0), the
// point (1,0) gives 3 and 6 and passes; (4,0) gives 12 and -3 and fails.
bool Rings::lies_within(std::int32_t p, std::int32_t a, std::int32_t b) {
    const Node &n = at(p), &u = at(a), &v = at(b);
    return (n.x - u.x) * (v.x - u.x) + (n.y - u.y) * (v.y - u.y) > 0 &&
           (n.x - v.x) * (u.x - v.x) + (n.y - v.y) * (u.y - v.y) > 0;
}

// Within one ring this makes two: 0 1 2 3 split at 0 and 2 becomes 0 2 3 and the copies of 2 and 0
// with 1. Between two rings it makes one, which is how a hole is bridged.
std::int32_t Rings::split(std::int32_t a, std::int32_t b) {
    const std::int32_t a2 = insert_detached(a), b2 = insert_detached(b);
    const std::int32_t an = next(a), bp = prev(b);
    at(a).next = b;
    at(b).prev = a;
    at(a2).next = an;
    at(an).prev = a2;
    at(b2).next = a2;
    at(a2).prev = b2;
    at(bp).next = b2;
    at(b2).prev = bp;
    return b2;
}

// The copy starts with no links and z at 0, so split must link it before a walk can reach it.
std::int32_t Rings::insert_detached(std::int32_t of) {
    Node node{at(of).index, at(of).x, at(of).y};
    nodes_.push_back(node);
    return static_cast<std::int32_t>(nodes_.size() - 1);
}

std::int32_t Rings::leftmost(std::int32_t start) {
    std::int32_t p = start, best = start;
    do {
        if (at(p).x < at(best).x || (at(p).x == at(best).x && at(p).y < at(best).y)) best = p;
        p = next(p);
    } while (p != start);
    return best;
}

std::int32_t Rings::eliminate_holes(std::span<const std::uint32_t> starts, std::int32_t outer) {
    std::vector<std::int32_t> queue;
    const std::size_t points = coords_.size() / 2;
    for (std::size_t h = 0; h < starts.size(); ++h) {
        const std::size_t end = h + 1 < starts.size() ? starts[h + 1] : points;
        std::int32_t list = ring(starts[h], end, false);
        // Once bridged, a single point sits beside its own copy, and filter would otherwise remove
        // it as a repeat.
        if (list == next(list)) at(list).steiner = true;
        queue.push_back(leftmost(list));
    }
    // Left to right; holes whose leftmost points coincide go by the slope of their first edge,
    // so that the one met first around the shared point is bridged first.
    std::stable_sort(queue.begin(), queue.end(), [this](std::int32_t a, std::int32_t b) {
        const Node &p = at(a), &q = at(b);
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        const Node &pn = at(p.next), &qn = at(q.next);
        return (pn.y - p.y) / (pn.x - p.x) < (qn.y - q.y) / (qn.x - q.x);
    });
    // Each bridged hole becomes part of the outer ring, so a hole further right can be bridged to
    // it.
    for (std::int32_t hole : queue) outer = eliminate_hole(hole, outer);
    return outer;
}

std::int32_t Rings::eliminate_hole(std::int32_t hole, std::int32_t outer) {
    const std::int32_t bridge = find_bridge(hole, outer);
    // With no place for a bridge the hole is left out and the outer ring stays as it was.
    if (bridge == kNone) return outer;
    const std::int32_t back = split(bridge, hole);
    filter(back, next(back));
    return filter(bridge, next(bridge));
}

std::int32_t Rings::find_bridge(std::int32_t hole, std::int32_t outer) {
    const double hx = at(hole).x, hy = at(hole).y;
    double qx = -std::numeric_limits<double>::infinity();
    std::int32_t m = kNone;
    std::int32_t p = outer;
    if (equals(hole, p)) return p;
    do {
        step();
        const std::int32_t q = next(p);
        if (equals(hole, q)) return q;
        const Node &u = at(p), &v = at(q);
        // Takes edges that do not rise, which have the inside on their right. For a hole point
        // (5,1), the edge (0,4) to (2,0) is hit at x = 0 + (1-4)*(2-0)/(0-4) = 1.5, and m becomes
        // (0,4), the end with the smaller x.
        if (hy <= u.y && hy >= v.y && v.y != u.y) {
            const double x = u.x + (hy - u.y) * (v.x - u.x) / (v.y - u.y);
            if (x <= hx && x > qx) {
                qx = x;
                m = u.x < v.x ? p : q;
                if (x == hx) return m;  // the hole touches the edge
            }
        }
        p = q;
    } while (p != outer);
    if (m == kNone) return kNone;

    // m may change during the search, so its first value is kept as the end of the walk.
    const std::int32_t stop = m;
    const double mx = at(m).x, my = at(m).y;
    double best_tan = std::numeric_limits<double>::infinity();
    p = m;
    do {
        step();
        const double px = at(p).x, py = at(p).y;
        // The hit and the hole point swap places when m lies above the ray, to keep the turning
        // direction in_triangle expects. hx != px keeps the division below from being by zero.
        if (hx >= px && px >= mx && hx != px &&
            in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, px, py)) {
            const double tan = std::fabs(hy - py) / (hx - px);
            // A tie goes to the point nearer the hole: from (5,1), both (3,2) and (1,3) give 0.5,
            // and (3,2) wins.
            if (locally_inside(p, hole) &&
                (tan < best_tan ||
                 (tan == best_tan && (px > at(m).x || (px == at(m).x && sector_contains(m, p)))))) {
                m = p;
                best_tan = tan;
            }
        }
        p = next(p);
    } while (p != stop);
    return m;
}

bool Rings::sector_contains(std::int32_t m, std::int32_t p) {
    return area(prev(m), m, prev(p)) < 0 && area(next(p), m, next(m)) < 0;
}

}  // namespace common::earcut_detail
