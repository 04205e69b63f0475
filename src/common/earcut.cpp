/*
 * Triangulates a polygon with holes by cutting off ears, corners whose triangle contains no other
 * part of the ring. Both public functions check the input, then let a Triangulator build the outer
 * ring, bridge the holes into it and work through a stack of clipping tasks. When the step budget
 * or the stop flag ends the work, an exception unwinds to the public function, which drops the
 * partial list and answers none. The second function also uses the points recorded during clean-up
 * to cut triangles along straight edges.
 */
#include "common/earcut.hpp"

#include "common/earcut_rings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace common {
namespace {

// Polygons with more points than this are clipped with the z-order index.
constexpr std::size_t kHashThreshold = 80;

using earcut_detail::kNone;
using earcut_detail::Node;

// Holds the state of a single triangulation: run moves the finished list out, while the dropped
// points stay readable afterwards.
class Triangulator : public earcut_detail::Rings {
public:
    Triangulator(std::span<const double> coords, const std::atomic<bool>* stop) : Rings(coords, stop) {}

    std::vector<std::uint32_t> run(std::span<const std::uint32_t> hole_starts) {
        const std::size_t points = coords_.size() / 2;
        const std::size_t outer_end = hole_starts.empty() ? points : hole_starts[0];
        std::int32_t outer = ring(0, outer_end, true);
        // A ring of one or two nodes has the same node on both sides, so there is nothing to cut.
        if (outer == kNone || at(outer).next == at(outer).prev) return std::move(triangles_);
        if (!hole_starts.empty()) outer = eliminate_holes(hole_starts, outer);
        // The count includes the holes, but the box comes from the outer ring alone, since a hole
        // inside it cannot widen it.
        if (points > kHashThreshold) {
            double min_x = coords_[0], min_y = coords_[1], max_x = min_x, max_y = min_y;
            for (std::size_t i = 1; i < outer_end; ++i) {
                double x = coords_[2 * i], y = coords_[2 * i + 1];
                min_x = std::min(min_x, x), min_y = std::min(min_y, y);
                max_x = std::max(max_x, x), max_y = std::max(max_y, y);
            }
            double size = std::max(max_x - min_x, max_y - min_y);
            min_x_ = min_x, min_y_ = min_y;
            // Scales the longer side to 32767, so a grid coordinate takes 15 bits and a z-order
            // 30: with size 100, an offset of 50 lands on cell 16383.
            inv_size_ = size != 0 ? 32767 / size : 0;
        }
        clip_all(outer);
        return std::move(triangles_);
    }

private:
    // ---- z-order: points near each other in the plane near each other in one list ----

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
        // Bits of x take the even places and bits of y the odd ones: cell (3, 1) gives 5 | 2 = 7.
        return static_cast<std::int32_t>(spread(ix) | (spread(iy) << 1));
    }

    // Rebuilds the z-links of one ring: they begin as a copy of the ring order, which also
    // overwrites links left from before a split, and are then sorted.
    void index_curve(std::int32_t start) {
        std::int32_t p = start;
        do {
            // Zero stands for not computed yet, as in nodes copied by a split; a true zero is
            // simply computed again.
            if (at(p).z == 0) at(p).z = z_order(at(p).x, at(p).y);
            at(p).prev_z = prev(p);
            at(p).next_z = next(p);
            p = next(p);
        } while (p != start);
        // p is back at start, whose prev_z is the last node. Cutting the circle there gives the
        // sort a list that ends.
        at(at(p).prev_z).next_z = kNone;
        at(p).prev_z = kNone;
        sort_by_z(p);
    }

    // Merge sort of the z-links, runs doubling in length.
    void sort_by_z(std::int32_t list) {
        // Five nodes take three rounds: three merges with runs of 1, two with runs of 2, one with
        // runs of 4. A round with a single merge leaves the whole list in order.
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
                    // Taking p on a tie keeps nodes of equal z in their earlier order.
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
        // A convex corner has a negative area: (0,0), (1,0), (1,1) gives -1. A straight corner
        // gives zero and is refused too.
        if (area(a, ear, c) >= 0) return false;  // a reflex corner
        const Node &na = at(a), &nb = at(ear), &nc = at(c);
        const double x0 = std::min({na.x, nb.x, nc.x}), y0 = std::min({na.y, nb.y, nc.y});
        const double x1 = std::max({na.x, nb.x, nc.x}), y1 = std::max({na.y, nb.y, nc.y});
        // The limits leave out the ear's own three nodes. A point blocks when it lies in the
        // triangle and its own corner is reflex or straight; another node at a's position, such as
        // a bridge copy, does not.
        for (std::int32_t p = next(c); p != a; p = next(p)) {
            step();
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
        // On the grid, z-order does not fall when x or y grows, so points in the box lie between
        // the values of these two corners. Points outside the box can too, hence the box test in
        // blocks.
        const std::int32_t min_z = z_order(x0, y0), max_z = z_order(x1, y1);
        auto blocks = [&](std::int32_t p) {
            step();
            const Node& n = at(p);
            return n.x >= x0 && n.x <= x1 && n.y >= y0 && n.y <= y1 && p != a && p != c &&
                   in_triangle_but_first(na.x, na.y, nb.x, nb.y, nc.x, nc.y, n.x, n.y) && area(n.prev, p, n.next) >= 0;
        };
        // Walks outward from the ear both ways at once; the two loops that follow finish whichever
        // side is left.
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

    // Writes point indices, so both nodes of a bridged point name the same corner. The corners
    // follow the ring's direction, which restore needs to find its edges.
    void emit(std::int32_t a, std::int32_t b, std::int32_t c) {
        triangles_.push_back(at(a).index);
        triangles_.push_back(at(b).index);
        triangles_.push_back(at(c).index);
    }

    // Cuts corners where two edges next to each other cross, leaving the rest of the ring.
    std::int32_t cure_local_intersections(std::int32_t start) {
        std::int32_t p = start;
        do {
            step();
            const std::int32_t a = prev(p), b = next(next(p));
            // On the path a, p, next(p), b the first and last edges cross; the triangle a, p, b is
            // kept and the two middle nodes go.
            if (!equals(a, b) && intersects(a, p, next(p), b) && locally_inside(a, b) && locally_inside(b, a)) {
                emit(a, p, b);
                remove(p);
                remove(next(p));
                // Moving start to b makes the loop take a full new turn after each cut.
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
        // An explicit stack keeps a polygon that is split many times from using up the call stack.
        std::vector<Task> tasks{{start, 0}};
        while (!tasks.empty()) {
            Task t = tasks.back();
            tasks.pop_back();
            clip(t, tasks);
        }
    }

    // Cuts ears until two nodes remain, or until a full turn finds none and the next stage takes
    // over. The square 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1) entered at 3 yields 2 3 0, moves on to 1
    // and yields 0 1 2.
    void clip(Task task, std::vector<Task>& tasks) {
        std::int32_t ear = task.ear;
        if (ear == kNone) return;
        // Later passes keep using the z-links, which remove maintains; a ring at pass 0 is new or
        // freshly split and must be indexed.
        if (task.pass == 0 && inv_size_ != 0) index_curve(ear);
        std::int32_t stop = ear;
        while (prev(ear) != next(ear)) {
            step();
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
        // If no pair of nodes qualifies, nothing is queued and the rest of this ring yields no
        // triangles.
        std::int32_t a = start;
        do {
            for (std::int32_t b = next(next(a)); b != prev(a); b = next(b)) {
                step();
                if (at(a).index != at(b).index && valid_diagonal(a, b)) {
                    std::int32_t c = split(a, b);
                    // filter may remove the node it is given, so its result is what gets queued.
                    a = filter(a, next(a));
                    c = filter(c, next(c));
                    // The last task pushed runs first, so the half at a is finished before the one
                    // at c. Both start at pass 0 to get their own z-links.
                    tasks.push_back({c, 0});
                    tasks.push_back({a, 0});
                    return;
                }
            }
            a = next(a);
        } while (a != start);
    }

    std::vector<std::uint32_t> triangles_;
    // Origin and scale of the z-order grid; while inv_size_ is zero the plain ear test is used.
    double min_x_ = 0, min_y_ = 0, inv_size_ = 0;
};

bool usable(std::span<const double> coords, std::span<const std::uint32_t> hole_starts) {
    if (coords.size() % 2 != 0) return false;
    // Bridges and splits copy nodes, two at a time; node links are 32-bit.
    const std::size_t points = coords.size() / 2;
    if (points > (std::size_t{1} << 28)) return false;
    for (double v : coords)
        if (!std::isfinite(v)) return false;
    std::uint32_t previous = 0;
    for (std::uint32_t s : hole_starts) {
        // Because previous begins at 0, a first hole at 0 is refused. Strictly rising starts below
        // the point count give each hole at least one point, which eliminate_holes relies on; 4, 4
        // fails.
        if (s <= previous || s >= points) return false;
        previous = s;
    }
    return true;
}

// Puts the dropped points back, latest first (a point dropped later may end an edge that held an
// earlier one): the one triangle with the edge a -> b (the boundary runs one way) becomes two.
void restore(std::vector<std::uint32_t>& tri, const std::vector<earcut_detail::Rings::Dropped>& dropped) {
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
        // Without a triangle on that edge there is nothing to cut, and the point stays out.
        if (it == edge.end()) continue;
        const std::size_t t = it->second;
        int k = 0;
        while (tri[3 * t + k] != d->a) ++k;
        const std::uint32_t c = tri[3 * t + (k + 2) % 3];
        // The keys are read from the triangle's present corners, so they must go before it is
        // rewritten.
        unindex(t);
        // With triangle 5 7 9 and point 6 dropped between 5 and 7, c is 9 and the result is 5 6 9
        // and 6 7 9, turning the same way.
        tri[3 * t] = d->a, tri[3 * t + 1] = d->point, tri[3 * t + 2] = c;
        tri.insert(tri.end(), {d->point, d->b, c});
        index(t);
        index(tri.size() / 3 - 1);
    }
}

}  // namespace

std::optional<std::vector<std::uint32_t>> earcut(std::span<const double> coords,
                                                 std::span<const std::uint32_t> hole_starts,
                                                 const std::atomic<bool>* stop) {
    if (!usable(coords, hole_starts)) return std::nullopt;
    try {
        return Triangulator(coords, stop).run(hole_starts);
    } catch (const earcut_detail::Stopped&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint32_t>> earcut_keeping_edge_points(std::span<const double> coords,
                                                                     std::span<const std::uint32_t> hole_starts,
                                                                     const std::atomic<bool>* stop) {
    if (!usable(coords, hole_starts)) return std::nullopt;
    // Lives outside the try block because its dropped points are read after run returns.
    Triangulator t(coords, stop);
    std::vector<std::uint32_t> tri;
    try {
        tri = t.run(hole_starts);
    } catch (const earcut_detail::Stopped&) {
        return std::nullopt;
    }
    restore(tri, t.dropped());
    return tri;
}

}  // namespace common
