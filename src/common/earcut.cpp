#include "common/earcut.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace common {
namespace {

constexpr std::int32_t kNone = -1;
// Polygons with more points than this are clipped with the z-order index.
constexpr std::size_t kHashThreshold = 80;

struct Node {
    std::uint32_t index;  // the point this node stands for; bridges make two nodes of one point
    double x, y;
    std::int32_t prev = kNone, next = kNone;
    std::int32_t prev_z = kNone, next_z = kNone;  // neighbours in z-order
    std::int32_t z = 0;
    bool steiner = false;  // a hole of a single point: never filtered away
};

class Triangulator {
public:
    explicit Triangulator(std::span<const double> coords) : coords_(coords) { nodes_.reserve(coords.size()); }

    std::vector<std::uint32_t> run(std::span<const std::uint32_t> hole_starts) {
        const std::size_t points = coords_.size() / 2;
        const std::size_t outer_end = hole_starts.empty() ? points : hole_starts[0];
        std::int32_t outer = ring(0, outer_end, true);
        if (outer == kNone || at(outer).next == at(outer).prev) return std::move(triangles_);
        if (!hole_starts.empty()) outer = eliminate_holes(hole_starts, outer);
        if (points > kHashThreshold) {
            double min_x = coords_[0], min_y = coords_[1], max_x = min_x, max_y = min_y;
            for (std::size_t i = 1; i < outer_end; ++i) {
                double x = coords_[2 * i], y = coords_[2 * i + 1];
                min_x = std::min(min_x, x), min_y = std::min(min_y, y);
                max_x = std::max(max_x, x), max_y = std::max(max_y, y);
            }
            double size = std::max(max_x - min_x, max_y - min_y);
            min_x_ = min_x, min_y_ = min_y;
            inv_size_ = size != 0 ? 32767 / size : 0;
        }
        clip_all(outer);
        return std::move(triangles_);
    }

private:
    Node& at(std::int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }
    std::int32_t next(std::int32_t n) { return at(n).next; }
    std::int32_t prev(std::int32_t n) { return at(n).prev; }

    // ---- rings as circular lists ----

    std::int32_t insert(std::uint32_t index, std::int32_t last) {
        Node node{index, coords_[2 * index], coords_[2 * index + 1]};
        const auto n = static_cast<std::int32_t>(nodes_.size());
        nodes_.push_back(node);
        if (last == kNone) {
            at(n).prev = at(n).next = n;
        } else {
            at(n).next = next(last);
            at(n).prev = last;
            at(next(last)).prev = n;
            at(last).next = n;
        }
        return n;
    }

    void remove(std::int32_t n) {
        Node& p = at(n);
        at(p.next).prev = p.prev;
        at(p.prev).next = p.next;
        if (p.prev_z != kNone) at(p.prev_z).next_z = p.next_z;
        if (p.next_z != kNone) at(p.next_z).prev_z = p.prev_z;
    }

    double signed_area(std::size_t start, std::size_t end) const {
        double sum = 0;
        for (std::size_t i = start, j = end - 1; i < end; j = i++)
            sum += (coords_[2 * j] - coords_[2 * i]) * (coords_[2 * i + 1] + coords_[2 * j + 1]);
        return sum;
    }

    // Points [start, end) as a ring turning the requested way (clockwise in the algorithm's sense
    // for the outer ring, the other way for holes); a repeated closing point is dropped.
    std::int32_t ring(std::size_t start, std::size_t end, bool clockwise) {
        if (start >= end) return kNone;
        std::int32_t last = kNone;
        if (clockwise == (signed_area(start, end) > 0)) {
            for (std::size_t i = start; i < end; ++i) last = insert(static_cast<std::uint32_t>(i), last);
        } else {
            for (std::size_t i = end; i-- > start;) last = insert(static_cast<std::uint32_t>(i), last);
        }
        if (last != kNone && equals(last, next(last))) {
            remove(last);
            last = next(last);
        }
        return last;
    }

    // ---- geometric predicates ----

    bool equals(std::int32_t a, std::int32_t b) { return at(a).x == at(b).x && at(a).y == at(b).y; }

    // Twice the signed area of p, q, r; negative when they turn the way of the outer ring.
    double area(std::int32_t p, std::int32_t q, std::int32_t r) {
        const Node &a = at(p), &b = at(q), &c = at(r);
        return (b.y - a.y) * (c.x - b.x) - (b.x - a.x) * (c.y - b.y);
    }

    static bool in_triangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
        return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
               (bx - px) * (cy - py) >= (cx - px) * (by - py);
    }
    // As in_triangle, but a point on the first corner itself does not count.
    static bool in_triangle_but_first(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                      double py) {
        return !(ax == px && ay == py) && in_triangle(ax, ay, bx, by, cx, cy, px, py);
    }

    static int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

    // q on segment p-r, for collinear p, q, r.
    bool on_segment(std::int32_t p, std::int32_t q, std::int32_t r) {
        const Node &a = at(p), &b = at(q), &c = at(r);
        return b.x <= std::max(a.x, c.x) && b.x >= std::min(a.x, c.x) && b.y <= std::max(a.y, c.y) &&
               b.y >= std::min(a.y, c.y);
    }

    bool intersects(std::int32_t p1, std::int32_t q1, std::int32_t p2, std::int32_t q2) {
        const int o1 = sign(area(p1, q1, p2)), o2 = sign(area(p1, q1, q2));
        const int o3 = sign(area(p2, q2, p1)), o4 = sign(area(p2, q2, q1));
        if (o1 != o2 && o3 != o4) return true;
        if (o1 == 0 && on_segment(p1, p2, q1)) return true;
        if (o2 == 0 && on_segment(p1, q2, q1)) return true;
        if (o3 == 0 && on_segment(p2, p1, q2)) return true;
        if (o4 == 0 && on_segment(p2, q1, q2)) return true;
        return false;
    }

    // Whether the diagonal a-b crosses an edge of the polygon that does not end in a or b.
    bool crosses_polygon(std::int32_t a, std::int32_t b) {
        std::int32_t p = a;
        do {
            const std::int32_t q = next(p);
            if (at(p).index != at(a).index && at(q).index != at(a).index && at(p).index != at(b).index &&
                at(q).index != at(b).index && intersects(p, q, a, b))
                return true;
            p = q;
        } while (p != a);
        return false;
    }

    // Whether the diagonal a-b starts into the polygon's inside at a.
    bool locally_inside(std::int32_t a, std::int32_t b) {
        if (area(prev(a), a, next(a)) < 0) return area(a, b, next(a)) >= 0 && area(a, prev(a), b) >= 0;
        return area(a, b, prev(a)) < 0 || area(a, next(a), b) < 0;
    }

    // Whether the midpoint of a-b lies inside the polygon (crossing count of a ray to +x).
    bool middle_inside(std::int32_t a, std::int32_t b) {
        const double px = (at(a).x + at(b).x) / 2, py = (at(a).y + at(b).y) / 2;
        bool inside = false;
        std::int32_t p = a;
        do {
            const Node &u = at(p), &v = at(u.next);
            if ((u.y > py) != (v.y > py) && v.y != u.y && px < (v.x - u.x) * (py - u.y) / (v.y - u.y) + u.x)
                inside = !inside;
            p = u.next;
        } while (p != a);
        return inside;
    }

    bool valid_diagonal(std::int32_t a, std::int32_t b) {
        if (at(next(a)).index == at(b).index || at(prev(a)).index == at(b).index || crosses_polygon(a, b)) return false;
        const bool visible = locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b) &&
                             (area(prev(a), a, prev(b)) != 0 || area(a, prev(b), b) != 0);
        // A zero-length diagonal between two copies of one point joins two convex corners.
        const bool touching = equals(a, b) && area(prev(a), a, next(a)) > 0 && area(prev(b), b, next(b)) > 0;
        return visible || touching;
    }

    // ---- clean-up ----

    // Drops repeated and collinear points between start and end (the whole ring when end is none).
    std::int32_t filter(std::int32_t start, std::int32_t end = kNone) {
        if (start == kNone) return start;
        if (end == kNone) end = start;
        std::int32_t p = start;
        bool again;
        do {
            again = false;
            if (!at(p).steiner && (equals(p, next(p)) || area(prev(p), p, next(p)) == 0)) {
                if (lies_within(p, prev(p), next(p)))
                    dropped_.push_back({at(p).index, at(prev(p)).index, at(next(p)).index});
                remove(p);
                p = end = prev(p);
                if (p == next(p)) break;
                again = true;
            } else {
                p = next(p);
            }
        } while (again || p != end);
        return end;
    }

    // p strictly between a and b on their segment (p is collinear with them).
    bool lies_within(std::int32_t p, std::int32_t a, std::int32_t b) {
        const Node &n = at(p), &u = at(a), &v = at(b);
        return (n.x - u.x) * (v.x - u.x) + (n.y - u.y) * (v.y - u.y) > 0 &&
               (n.x - v.x) * (u.x - v.x) + (n.y - v.y) * (u.y - v.y) > 0;
    }

    // Joins a and b by a two-way bridge; the nodes copied for the way back are returned (b's copy).
    std::int32_t split(std::int32_t a, std::int32_t b) {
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

    std::int32_t insert_detached(std::int32_t of) {
        Node node{at(of).index, at(of).x, at(of).y};
        nodes_.push_back(node);
        return static_cast<std::int32_t>(nodes_.size() - 1);
    }

    // ---- holes ----

    std::int32_t leftmost(std::int32_t start) {
        std::int32_t p = start, best = start;
        do {
            if (at(p).x < at(best).x || (at(p).x == at(best).x && at(p).y < at(best).y)) best = p;
            p = next(p);
        } while (p != start);
        return best;
    }

    std::int32_t eliminate_holes(std::span<const std::uint32_t> starts, std::int32_t outer) {
        std::vector<std::int32_t> queue;
        const std::size_t points = coords_.size() / 2;
        for (std::size_t h = 0; h < starts.size(); ++h) {
            const std::size_t end = h + 1 < starts.size() ? starts[h + 1] : points;
            std::int32_t list = ring(starts[h], end, false);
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
        for (std::int32_t hole : queue) outer = eliminate_hole(hole, outer);
        return outer;
    }

    std::int32_t eliminate_hole(std::int32_t hole, std::int32_t outer) {
        const std::int32_t bridge = find_bridge(hole, outer);
        if (bridge == kNone) return outer;
        const std::int32_t back = split(bridge, hole);
        filter(back, next(back));
        return filter(bridge, next(bridge));
    }

    // A point of the outer ring visible from the hole's leftmost point: cast a ray to the left, take
    // the nearer end of the edge it meets, and, when other points lie in the triangle between
    // the hole point, the hit and that end, the one of them at the smallest angle to the ray.
    std::int32_t find_bridge(std::int32_t hole, std::int32_t outer) {
        const double hx = at(hole).x, hy = at(hole).y;
        double qx = -std::numeric_limits<double>::infinity();
        std::int32_t m = kNone;
        std::int32_t p = outer;
        if (equals(hole, p)) return p;
        do {
            const std::int32_t q = next(p);
            if (equals(hole, q)) return q;
            const Node &u = at(p), &v = at(q);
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

        const std::int32_t stop = m;
        const double mx = at(m).x, my = at(m).y;
        double best_tan = std::numeric_limits<double>::infinity();
        p = m;
        do {
            const double px = at(p).x, py = at(p).y;
            if (hx >= px && px >= mx && hx != px &&
                in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, px, py)) {
                const double tan = std::fabs(hy - py) / (hx - px);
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

    // Whether the corner at m contains the corner at p (both at one point).
    bool sector_contains(std::int32_t m, std::int32_t p) {
        return area(prev(m), m, prev(p)) < 0 && area(next(p), m, next(m)) < 0;
    }

    // ---- z-order ----

    std::int32_t z_order(double x, double y) const {
        auto spread = [](std::uint32_t v) {
            v = (v | (v << 8)) & 0x00FF00FF;
            v = (v | (v << 4)) & 0x0F0F0F0F;
            v = (v | (v << 2)) & 0x33333333;
            v = (v | (v << 1)) & 0x55555555;
            return v;
        };
        const auto ix = static_cast<std::uint32_t>(static_cast<std::int32_t>((x - min_x_) * inv_size_));
        const auto iy = static_cast<std::uint32_t>(static_cast<std::int32_t>((y - min_y_) * inv_size_));
        return static_cast<std::int32_t>(spread(ix) | (spread(iy) << 1));
    }

    void index_curve(std::int32_t start) {
        std::int32_t p = start;
        do {
            if (at(p).z == 0) at(p).z = z_order(at(p).x, at(p).y);
            at(p).prev_z = prev(p);
            at(p).next_z = next(p);
            p = next(p);
        } while (p != start);
        at(at(p).prev_z).next_z = kNone;
        at(p).prev_z = kNone;
        sort_by_z(p);
    }

    // Merge sort of the z-links, runs doubling in length.
    void sort_by_z(std::int32_t list) {
        std::size_t run = 1;
        std::size_t merges;
        do {
            std::int32_t p = list, tail = kNone;
            list = kNone;
            merges = 0;
            while (p != kNone) {
                ++merges;
                std::int32_t q = p;
                std::size_t p_size = 0;
                for (std::size_t i = 0; i < run; ++i) {
                    ++p_size;
                    q = at(q).next_z;
                    if (q == kNone) break;
                }
                std::size_t q_size = run;
                while (p_size > 0 || (q_size > 0 && q != kNone)) {
                    std::int32_t e;
                    if (p_size != 0 && (q_size == 0 || q == kNone || at(p).z <= at(q).z)) {
                        e = p;
                        p = at(p).next_z;
                        --p_size;
                    } else {
                        e = q;
                        q = at(q).next_z;
                        --q_size;
                    }
                    if (tail != kNone) at(tail).next_z = e;
                    else list = e;
                    at(e).prev_z = tail;
                    tail = e;
                }
                p = q;
            }
            at(tail).next_z = kNone;
            run *= 2;
        } while (merges > 1);
    }

    // ---- ears ----

    bool is_ear(std::int32_t ear) {
        const std::int32_t a = prev(ear), c = next(ear);
        if (area(a, ear, c) >= 0) return false;  // a reflex corner
        const Node &na = at(a), &nb = at(ear), &nc = at(c);
        const double x0 = std::min({na.x, nb.x, nc.x}), y0 = std::min({na.y, nb.y, nc.y});
        const double x1 = std::max({na.x, nb.x, nc.x}), y1 = std::max({na.y, nb.y, nc.y});
        for (std::int32_t p = next(c); p != a; p = next(p)) {
            const Node& n = at(p);
            if (n.x >= x0 && n.x <= x1 && n.y >= y0 && n.y <= y1 &&
                in_triangle_but_first(na.x, na.y, nb.x, nb.y, nc.x, nc.y, n.x, n.y) && area(n.prev, p, n.next) >= 0)
                return false;
        }
        return true;
    }

    // The same test, visiting only the points whose z-order lies within the triangle's box.
    bool is_ear_hashed(std::int32_t ear) {
        const std::int32_t a = prev(ear), c = next(ear);
        if (area(a, ear, c) >= 0) return false;
        const Node &na = at(a), &nb = at(ear), &nc = at(c);
        const double x0 = std::min({na.x, nb.x, nc.x}), y0 = std::min({na.y, nb.y, nc.y});
        const double x1 = std::max({na.x, nb.x, nc.x}), y1 = std::max({na.y, nb.y, nc.y});
        const std::int32_t min_z = z_order(x0, y0), max_z = z_order(x1, y1);
        auto blocks = [&](std::int32_t p) {
            const Node& n = at(p);
            return n.x >= x0 && n.x <= x1 && n.y >= y0 && n.y <= y1 && p != a && p != c &&
                   in_triangle_but_first(na.x, na.y, nb.x, nb.y, nc.x, nc.y, n.x, n.y) && area(n.prev, p, n.next) >= 0;
        };
        std::int32_t p = at(ear).prev_z, n = at(ear).next_z;
        while (p != kNone && at(p).z >= min_z && n != kNone && at(n).z <= max_z) {
            if (blocks(p)) return false;
            p = at(p).prev_z;
            if (blocks(n)) return false;
            n = at(n).next_z;
        }
        for (; p != kNone && at(p).z >= min_z; p = at(p).prev_z)
            if (blocks(p)) return false;
        for (; n != kNone && at(n).z <= max_z; n = at(n).next_z)
            if (blocks(n)) return false;
        return true;
    }

    void emit(std::int32_t a, std::int32_t b, std::int32_t c) {
        triangles_.push_back(at(a).index);
        triangles_.push_back(at(b).index);
        triangles_.push_back(at(c).index);
    }

    // Cuts corners where two edges next to each other cross, leaving the rest of the ring.
    std::int32_t cure_local_intersections(std::int32_t start) {
        std::int32_t p = start;
        do {
            const std::int32_t a = prev(p), b = next(next(p));
            if (!equals(a, b) && intersects(a, p, next(p), b) && locally_inside(a, b) && locally_inside(b, a)) {
                emit(a, p, b);
                remove(p);
                remove(next(p));
                p = start = b;
            }
            p = next(p);
        } while (p != start);
        return filter(p);
    }

    struct Task {
        std::int32_t ear;
        int pass;  // 0: plain; 1: after filtering; 2: after curing; then the polygon is split
    };

    // Clips the ring in the order a recursive clipper would: each task runs to its end, and the
    // tasks it hands on run next, depth first.
    void clip_all(std::int32_t start) {
        std::vector<Task> tasks{{start, 0}};
        while (!tasks.empty()) {
            Task t = tasks.back();
            tasks.pop_back();
            clip(t, tasks);
        }
    }

    void clip(Task task, std::vector<Task>& tasks) {
        std::int32_t ear = task.ear;
        if (ear == kNone) return;
        if (task.pass == 0 && inv_size_ != 0) index_curve(ear);
        std::int32_t stop = ear;
        while (prev(ear) != next(ear)) {
            const std::int32_t before = prev(ear), after = next(ear);
            if (inv_size_ != 0 ? is_ear_hashed(ear) : is_ear(ear)) {
                emit(before, ear, after);
                remove(ear);
                // Skipping the next corner gives fewer slivers.
                ear = stop = next(after);
                continue;
            }
            ear = after;
            if (ear == stop) {  // a whole turn without an ear
                if (task.pass == 0) {
                    tasks.push_back({filter(ear), 1});
                } else if (task.pass == 1) {
                    tasks.push_back({cure_local_intersections(filter(ear)), 2});
                } else {
                    split_and_clip(ear, tasks);
                }
                return;
            }
        }
    }

    // Last resort: find a diagonal that cuts the ring in two and clip both halves.
    void split_and_clip(std::int32_t start, std::vector<Task>& tasks) {
        std::int32_t a = start;
        do {
            for (std::int32_t b = next(next(a)); b != prev(a); b = next(b)) {
                if (at(a).index != at(b).index && valid_diagonal(a, b)) {
                    std::int32_t c = split(a, b);
                    a = filter(a, next(a));
                    c = filter(c, next(c));
                    tasks.push_back({c, 0});
                    tasks.push_back({a, 0});
                    return;
                }
            }
            a = next(a);
        } while (a != start);
    }

public:
    // A point the clean-up took off the boundary because it lay on the straight edge from a to b.
    struct Dropped {
        std::uint32_t point, a, b;
    };
    const std::vector<Dropped>& dropped() const { return dropped_; }

private:
    std::span<const double> coords_;
    std::vector<Dropped> dropped_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> triangles_;
    double min_x_ = 0, min_y_ = 0, inv_size_ = 0;
};

}  // namespace

namespace {

bool usable(std::span<const double> coords, std::span<const std::uint32_t> hole_starts) {
    if (coords.size() % 2 != 0) return false;
    // Bridges and splits copy nodes, two at a time; node links are 32-bit.
    const std::size_t points = coords.size() / 2;
    if (points > (std::size_t{1} << 28)) return false;
    for (double v : coords)
        if (!std::isfinite(v)) return false;
    std::uint32_t previous = 0;
    for (std::uint32_t s : hole_starts) {
        if (s <= previous || s >= points) return false;
        previous = s;
    }
    return true;
}

// Puts the dropped points back, latest first (a point dropped later may end an edge that held an
// earlier one): the one triangle with the edge a -> b (the boundary runs one way) becomes two.
void restore(std::vector<std::uint32_t>& tri, const std::vector<Triangulator::Dropped>& dropped) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> edge;  // directed edge -> triangle
    auto index = [&](std::size_t t) {
        for (int k = 0; k < 3; ++k) edge[{tri[3 * t + k], tri[3 * t + (k + 1) % 3]}] = t;
    };
    auto unindex = [&](std::size_t t) {
        for (int k = 0; k < 3; ++k) edge.erase({tri[3 * t + k], tri[3 * t + (k + 1) % 3]});
    };
    for (std::size_t t = 0; t < tri.size() / 3; ++t) index(t);
    for (auto d = dropped.rbegin(); d != dropped.rend(); ++d) {
        auto it = edge.find({d->a, d->b});
        if (it == edge.end()) continue;
        const std::size_t t = it->second;
        int k = 0;
        while (tri[3 * t + k] != d->a) ++k;
        const std::uint32_t c = tri[3 * t + (k + 2) % 3];
        unindex(t);
        tri[3 * t] = d->a, tri[3 * t + 1] = d->point, tri[3 * t + 2] = c;
        tri.insert(tri.end(), {d->point, d->b, c});
        index(t);
        index(tri.size() / 3 - 1);
    }
}

}  // namespace

std::optional<std::vector<std::uint32_t>> earcut(std::span<const double> coords,
                                                 std::span<const std::uint32_t> hole_starts) {
    if (!usable(coords, hole_starts)) return std::nullopt;
    return Triangulator(coords).run(hole_starts);
}

std::optional<std::vector<std::uint32_t>> earcut_keeping_edge_points(std::span<const double> coords,
                                                                     std::span<const std::uint32_t> hole_starts) {
    if (!usable(coords, hole_starts)) return std::nullopt;
    Triangulator t(coords);
    std::vector<std::uint32_t> tri = t.run(hole_starts);
    restore(tri, t.dropped());
    return tri;
}

}  // namespace common
