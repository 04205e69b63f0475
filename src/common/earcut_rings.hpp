#pragma once
// The rings of the earcut triangulation: points as nodes of circular lists (a bridge or a split makes
// two nodes of one point), the geometric tests on them, and the clean-up and hole bridging that
// reshape the lists before and between the rounds of ear clipping. Internal to src/common/earcut.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace common::earcut_detail {

inline constexpr std::int32_t kNone = -1;

struct Node {
    std::uint32_t index;  // the point this node stands for; bridges make two nodes of one point
    double x, y;
    std::int32_t prev = kNone, next = kNone;
    std::int32_t prev_z = kNone, next_z = kNone;  // neighbours in z-order
    std::int32_t z = 0;
    bool steiner = false;  // a hole of a single point: never filtered away
};

// Thrown out of the loops when the work budget is spent or the caller asked to stop; caught where
// the triangulation was started.
struct Stopped {};

// Inner-loop steps one triangulation may take. A plain ring of the largest size a caller takes
// needs far fewer; a tangled one could otherwise keep a thread busy for minutes.
inline constexpr std::uint64_t kMaxSteps = 1'000'000'000;

class Rings {
public:
    Rings(std::span<const double> coords, const std::atomic<bool>* stop) : coords_(coords), stop_(stop) {
        nodes_.reserve(coords.size());
    }

    // A point the clean-up took off the boundary because it lay on the straight edge from a to b.
    struct Dropped {
        std::uint32_t point, a, b;
    };
    const std::vector<Dropped>& dropped() const { return dropped_; }

protected:
    // Counts one step of a loop; now and then looks at the budget and the stop flag.
    void step() {
        if ((++steps_ & 0xFFF) != 0) return;
        if (steps_ > kMaxSteps || (stop_ && stop_->load(std::memory_order_relaxed))) throw Stopped{};
    }

    Node& at(std::int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }
    std::int32_t next(std::int32_t n) { return at(n).next; }
    std::int32_t prev(std::int32_t n) { return at(n).prev; }

    std::int32_t insert(std::uint32_t index, std::int32_t last);
    void remove(std::int32_t n);
    double signed_area(std::size_t start, std::size_t end) const;
    // Points [start, end) as a ring turning the requested way (clockwise in the algorithm's sense
    // for the outer ring, the other way for holes); a repeated closing point is dropped.
    std::int32_t ring(std::size_t start, std::size_t end, bool clockwise);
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
    bool on_segment(std::int32_t p, std::int32_t q, std::int32_t r);
    bool intersects(std::int32_t p1, std::int32_t q1, std::int32_t p2, std::int32_t q2);
    // Whether the diagonal a-b crosses an edge of the polygon that does not end in a or b.
    bool crosses_polygon(std::int32_t a, std::int32_t b);
    // Whether the diagonal a-b starts into the polygon's inside at a.
    bool locally_inside(std::int32_t a, std::int32_t b);
    // Whether the midpoint of a-b lies inside the polygon (crossing count of a ray to +x).
    bool middle_inside(std::int32_t a, std::int32_t b);
    bool valid_diagonal(std::int32_t a, std::int32_t b);
    // Drops repeated and collinear points between start and end (the whole ring when end is none).
    std::int32_t filter(std::int32_t start, std::int32_t end = kNone);
    // p strictly between a and b on their segment (p is collinear with them).
    bool lies_within(std::int32_t p, std::int32_t a, std::int32_t b);
    // Joins a and b by a two-way bridge; the nodes copied for the way back are returned (b's copy).
    std::int32_t split(std::int32_t a, std::int32_t b);
    std::int32_t insert_detached(std::int32_t of);
    std::int32_t leftmost(std::int32_t start);
    std::int32_t eliminate_holes(std::span<const std::uint32_t> starts, std::int32_t outer);
    std::int32_t eliminate_hole(std::int32_t hole, std::int32_t outer);
    // A point of the outer ring visible from the hole's leftmost point: cast a ray to the left, take
    // the nearer end of the edge it meets, and, when other points lie in the triangle between
    // the hole point, the hit and that end, the one of them at the smallest angle to the ray.
    std::int32_t find_bridge(std::int32_t hole, std::int32_t outer);
    // Whether the corner at m contains the corner at p (both at one point).
    bool sector_contains(std::int32_t m, std::int32_t p);

    std::span<const double> coords_;
    std::vector<Node> nodes_;
    std::vector<Dropped> dropped_;

private:
    const std::atomic<bool>* stop_;
    std::uint64_t steps_ = 0;
};

}  // namespace common::earcut_detail
