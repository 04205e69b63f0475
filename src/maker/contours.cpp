#include "maker/contours.hpp"

#include "common/saturate.hpp"
#include "maker/cancel.hpp"
#include "maker/numeric.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace maker::contours {
namespace {

// A band whose rows do not match the canvas is the caller's fault, answered as a bad mask.
constexpr const char* kInvalidBand = "INVALID_MAKER_MASK";

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double segment_distance2(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) {
        const double ex = p.x - a.x, ey = p.y - a.y;
        return ex * ex + ey * ey;
    }
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

struct Box {
    double min_x, min_y, max_x, max_y;
};

Box box_of(const Ring& ring) {
    Box b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const Point& p : ring) {
        b.min_x = std::min(b.min_x, p.x);
        b.min_y = std::min(b.min_y, p.y);
        b.max_x = std::max(b.max_x, p.x);
        b.max_y = std::max(b.max_y, p.y);
    }
    return b;
}

// The columns a point may lie in for the even-odd test to answer true: the box's, widened by a
// margin far above the rounding of a crossing's abscissa.
std::pair<double, double> reach_x(const Box& b) {
    const double margin = 1e-9 * (1 + std::abs(b.min_x) + std::abs(b.max_x));
    return {b.min_x - margin, b.max_x + margin};
}

// Whether the even-odd test can be skipped: outside the ring's vertical span no edge straddles the
// point's row, so the test answers false exactly; to the left or right of the span every crossing
// lies on one side, an even number of them.
bool surely_outside(const Box& b, Point p) {
    if (!(p.y >= b.min_y && p.y < b.max_y)) return true;
    const auto [lo, hi] = reach_x(b);
    return p.x < lo || p.x > hi;
}

// The rings added so far, filed by the cells of a grid over their boxes, so that the rings whose
// box may hold a point are found without passing every ring. A ring over many cells goes to one
// list of wide rings instead. Rings are added in the sorted order, so each list is ascending and
// a walk from the back meets the nearest larger rings first. Cell numbers grow with the
// coordinates (floor of a difference times a positive factor, then clamped), so a point within a
// box always falls in one of the cells the box was filed under.
class Candidates {
public:
    explicit Candidates(const std::vector<Box>& boxes) : boxes_(boxes) {
        Box all{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const Box& b : boxes) {
            if (empty(b)) continue;
            if (!std::isfinite(b.min_x) || !std::isfinite(b.max_x) || !std::isfinite(b.min_y) ||
                !std::isfinite(b.max_y))
                return;  // every ring is then passed, as without the grid
            all.min_x = std::min(all.min_x, reach_x(b).first);
            all.max_x = std::max(all.max_x, reach_x(b).second);
            all.min_y = std::min(all.min_y, b.min_y);
            all.max_y = std::max(all.max_y, b.max_y);
        }
        if (empty(all)) return;
        const double side = std::sqrt(static_cast<double>(boxes.size()));
        side_ = static_cast<std::size_t>(std::min(std::max(side, 1.0), 128.0));
        x0_ = all.min_x;
        y0_ = all.min_y;
        const double w = all.max_x - all.min_x, h = all.max_y - all.min_y;
        fx_ = w > 0 ? static_cast<double>(side_) / w : 0;
        fy_ = h > 0 ? static_cast<double>(side_) / h : 0;
        if (!std::isfinite(fx_) || !std::isfinite(fy_)) return;
        cells_.resize(side_ * side_);
        gridded_ = true;
    }

    void add(std::size_t j) {
        ++added_;
        if (!gridded_) return;
        const Box& b = boxes_[j];
        if (empty(b)) return;  // holds no point
        const auto [lo, hi] = reach_x(b);
        const std::size_t c0 = cell(lo, x0_, fx_), c1 = cell(hi, x0_, fx_);
        const std::size_t r0 = cell(b.min_y, y0_, fy_), r1 = cell(b.max_y, y0_, fy_);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kWideCells) {
            wide_.push_back(static_cast<std::uint32_t>(j));
            return;
        }
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c) cells_[r * side_ + c].push_back(static_cast<std::uint32_t>(j));
    }

    // The nearest ring added so far, from the back, for which `test` answers true; test is asked
    // about every ring whose box may hold p, perhaps about others too, always nearest first.
    template <typename Test>
    std::optional<std::size_t> nearest(Point p, const Test& test) const {
        if (!gridded_ || !(p.x == p.x) || !(p.y == p.y)) {
            for (std::size_t j = added_; j-- > 0;)
                if (test(j)) return j;
            return std::nullopt;
        }
        const std::vector<std::uint32_t>& here = cells_[cell(p.y, y0_, fy_) * side_ + cell(p.x, x0_, fx_)];
        std::size_t a = here.size(), b = wide_.size();
        while (a > 0 || b > 0) {
            std::size_t j;
            if (b == 0 || (a > 0 && here[a - 1] > wide_[b - 1])) j = here[--a];
            else j = wide_[--b];
            if (test(j)) return j;
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kWideCells = 16;

    static bool empty(const Box& b) { return !(b.min_x <= b.max_x && b.min_y <= b.max_y); }

    std::size_t cell(double v, double origin, double factor) const {
        const auto k = common::saturating_cast<std::int64_t>(std::floor((v - origin) * factor));
        return static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(k, 0),
                                                               static_cast<std::int64_t>(side_) - 1));
    }

    const std::vector<Box>& boxes_;
    bool gridded_ = false;
    std::size_t side_ = 1, added_ = 0;
    double x0_ = 0, y0_ = 0, fx_ = 0, fy_ = 0;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> wide_;
};

// Simplify, drop by the ring's area, smooth; empty when the ring is dropped.
Ring prepared(const Ring& ring, double eps, double tension, double minimum_area) {
    Ring simple = simplify(ring, eps);
    if (simple.size() < 3 || std::abs(area(simple)) < minimum_area) return {};
    Ring smoothed = smooth(simple, tension);
    if (smoothed.size() < 3) return {};
    return smoothed;
}

}  // namespace

Point inside_point(const Ring& ring) {
    const std::size_t n = ring.size();
    if (n < 3) return ring.empty() ? Point{} : ring[0];
    std::size_t i = 0;
    for (std::size_t j = 1; j < n; ++j)
        if (ring[j].x < ring[i].x || (ring[j].x == ring[i].x && ring[j].y < ring[i].y)) i = j;
    const Point cur = ring[i], prev = ring[(i + n - 1) % n], next = ring[(i + 1) % n];
    double lp = length(prev.x - cur.x, prev.y - cur.y), ln = length(next.x - cur.x, next.y - cur.y);
    if (lp == 0) lp = 1;
    if (ln == 0) ln = 1;
    const double step = 0.25 * std::min(lp, ln);
    const double ux = (prev.x - cur.x) / lp + (next.x - cur.x) / ln;
    const double uy = (prev.y - cur.y) / lp + (next.y - cur.y) / ln;
    const double ul = length(ux, uy);
    if (ul < 1e-12) return {cur.x + step, cur.y};
    const double dx = ux / ul, dy = uy / ul;
    double s = step;
    for (int k = 0; k < 8; ++k, s /= 2) {
        const Point candidate{cur.x + s * dx, cur.y + s * dy};
        if (contains(ring, candidate)) return candidate;
    }
    return {cur.x + (step / 256) * dx, cur.y + (step / 256) * dy};
}

Result<std::vector<Ring>> trace(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel) {
    std::vector<std::uint8_t> used;
    return trace(mask, width, height, cancel, used);
}

// The edges are looked up in the mask itself rather than in tables of the canvas's corners: the
// four pixels around a corner tell which edges leave it. Only the set pixels' bounding box is
// walked, and the one buffer, the edges already taken (a bit per side of each pixel of the box),
// is the caller's to reuse. Rings start at the first free edge in the order top, right, bottom,
// left of each pixel, row by row, which is the order the edges would be listed in.
Band band_around(const Mask& core, std::uint32_t width, std::uint32_t height) {
    Band band;
    const std::size_t w = width, h = height;
    band.row_start.reserve(h + 1);
    const auto add = [&](std::size_t first, std::size_t last) {
        if (band.first.size() > band.row_start.back() && band.last.back() + std::size_t{1} == first) {
            band.last.back() = static_cast<std::uint32_t>(last);
            return;
        }
        band.first.push_back(static_cast<std::uint32_t>(first));
        band.last.push_back(static_cast<std::uint32_t>(last));
    };
    for (std::size_t y = 0; y < h; ++y) {
        band.row_start.push_back(static_cast<std::uint32_t>(band.first.size()));
        if (y == 0 || y + 1 == h || core.size() != w * h) {
            add(0, w - 1);
            continue;
        }
        const std::uint8_t* row = core.data() + y * w;
        // Each span starts at the first column or an unset core pixel, runs over the unset pixels
        // and takes the last column when it reaches it.
        std::size_t x = 0;
        while (true) {
            std::size_t end = std::max(span_fill::run_end(row, x, w, false), x + 1);
            if (end == w - 1) end = w;
            add(x, end - 1);
            if (end >= w) break;
            x = span_fill::run_end(row, end, w, true);
            if (x >= w - 1) {
                add(w - 1, w - 1);
                break;
            }
        }
    }
    band.row_start.push_back(static_cast<std::uint32_t>(band.first.size()));
    return band;
}

Result<std::vector<Ring>> trace(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, std::vector<std::uint8_t>& used, const Band* band) {
    const std::int64_t w = width, h = height;
    std::int64_t top = h, bottom = -1, left = w, right = -1;
    for (std::int64_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint8_t* row = mask.data() + y * w;
        const std::uint8_t* end = row + w;
        const std::uint8_t* first = std::find_if(row, end, [](std::uint8_t v) { return v != 0; });
        if (first == end) continue;
        const std::int64_t last = w - 1 - (std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(row),
                                                        [](std::uint8_t v) { return v != 0; }) -
                                           std::make_reverse_iterator(end));
        top = std::min(top, y);
        bottom = y;
        left = std::min<std::int64_t>(left, first - row);
        right = std::max(right, last);
    }
    std::vector<Ring> rings;
    if (bottom < 0) return rings;
    const std::int64_t bw = right - left + 1;
    const auto box_size = static_cast<std::size_t>(bw * (bottom - top + 1));
    // Within a band only its pixels own boundary edges, so only their marks are ever read.
    const auto clipped = [&](std::uint32_t k, std::int64_t& first, std::int64_t& last) {
        first = std::max<std::int64_t>(band->first[k], left);
        last = std::min<std::int64_t>(band->last[k], right);
        return first <= last;
    };
    if (band == nullptr) {
        used.assign(box_size, 0);
    } else {
        if (band->row_start.size() != std::size_t{height} + 1) return fail(kInvalidBand);
        used.resize(box_size);
        for (std::int64_t y = top; y <= bottom; ++y)
            for (std::uint32_t k = band->row_start[y]; k < band->row_start[y + 1]; ++k) {
                std::int64_t first, last;
                if (clipped(k, first, last))
                    std::fill(used.begin() + (y - top) * bw + (first - left),
                              used.begin() + (y - top) * bw + (last - left) + 1, std::uint8_t{0});
            }
    }
    const auto set = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && mask[static_cast<std::size_t>(y * w + x)] != 0;
    };
    const auto taken = [&](std::int64_t x, std::int64_t y) -> std::uint8_t& {
        return used[static_cast<std::size_t>((y - top) * bw + (x - left))];
    };
    // The pixel that owns the edge leaving corner (vx, vy) in direction d (0 +x, 1 +y, 2 -x, 3 -y),
    // its side being d; the edge exists when that pixel is set and the one across the edge is not.
    static constexpr int kPixelX[4] = {0, -1, -1, 0}, kPixelY[4] = {0, 0, -1, -1};
    // Relative to the owning pixel: the corners the edge joins and the neighbour across it.
    static constexpr int kFromX[4] = {0, 1, 1, 0}, kFromY[4] = {0, 0, 1, 1};
    static constexpr int kToX[4] = {1, 1, 0, 0}, kToY[4] = {0, 1, 1, 0};
    static constexpr int kSideX[4] = {0, 1, 0, -1}, kSideY[4] = {-1, 0, 1, 0};
    static constexpr int kRank[4] = {2, 3, 0, 1};  // by turn: straight, right, back, left (on screen)
    for (std::int64_t y = top; y <= bottom; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint8_t* row = mask.data() + y * w;
        const std::uint8_t* up = y > 0 ? row - w : nullptr;
        const std::uint8_t* down = y + 1 < h ? row + w : nullptr;
        const std::uint32_t spans_from = band != nullptr ? band->row_start[y] : 0;
        const std::uint32_t spans_to = band != nullptr ? band->row_start[y + 1] : 1;
        for (std::uint32_t k = spans_from; k < spans_to; ++k) {
            std::int64_t first = left, last = right;
            if (band != nullptr && !clipped(k, first, last)) continue;
            for (std::int64_t x = first; x <= last; ++x) {
                // Eight pixels at a time past the unset runs and the set pixels with no side on the
                // boundary, which is most of a large mask: none of them starts a ring.
                while (x + 8 <= last) {
                    const std::uint64_t here = span_fill::eight(row + x);
                    if (here == 0) {
                        x += 8;
                    } else if (x > 0 && up != nullptr && down != nullptr && span_fill::all_set(here) &&
                               span_fill::all_set(span_fill::eight(row + x + 1)) &&
                               row[x - 1] != 0 && span_fill::all_set(span_fill::eight(up + x)) &&
                               span_fill::all_set(span_fill::eight(down + x))) {
                        x += 8;
                    } else {
                        break;
                    }
                }
                if (!row[x]) continue;
                // Bit s: side s lies on the boundary. Most set pixels have none and are passed quickly.
                const unsigned boundary =
                    (up == nullptr || !up[x] ? 1u : 0u) | (x + 1 == w || !row[x + 1] ? 2u : 0u) |
                    (down == nullptr || !down[x] ? 4u : 0u) | (x == 0 || !row[x - 1] ? 8u : 0u);
                if (boundary == 0) continue;
                for (int side = 0; side < 4; ++side) {
                    if (!(boundary >> side & 1) || (taken(x, y) >> side & 1)) continue;
                    Ring ring;
                    std::int64_t px = x, py = y;
                    int d = side;
                    while (true) {
                        taken(px, py) |= static_cast<std::uint8_t>(1 << d);
                        ring.push_back({static_cast<double>(px + kFromX[d]), static_cast<double>(py + kFromY[d])});
                        const std::int64_t vx = px + kToX[d], vy = py + kToY[d];
                        int next = -1;
                        for (int e = 0; e < 4; ++e) {
                            const std::int64_t ox = vx + kPixelX[e], oy = vy + kPixelY[e];
                            if (!set(ox, oy) || set(ox + kSideX[e], oy + kSideY[e]) || (taken(ox, oy) >> e & 1))
                                continue;
                            if (next < 0 || kRank[(e - d + 4) % 4] > kRank[(next - d + 4) % 4]) next = e;
                        }
                        if (next < 0) break;
                        px = vx + kPixelX[next];
                        py = vy + kPixelY[next];
                        d = next;
                    }
                    if (ring.size() >= 4) rings.push_back(std::move(ring));
                }
            }
        }
    }
    return rings;
}

Ring drop_collinear(const Ring& ring) {
    const std::size_t n = ring.size();
    Ring out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = ring[(i + n - 1) % n], cur = ring[i], next = ring[(i + 1) % n];
        const double cross = (next.y - cur.y) * (cur.x - prev.x) - (next.x - cur.x) * (cur.y - prev.y);
        if (cross != 0) out.push_back(cur);
    }
    return out;
}

std::vector<Point> dp(const std::vector<Point>& points, double eps) {
    const std::size_t n = points.size();
    if (n <= 2) return points;
    const double eps2 = eps * eps;
    std::vector<std::uint8_t> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2) continue;
        std::size_t far = a + 1;
        double far_d = -1;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = segment_distance2(points[i], points[a], points[b]);
            if (d > far_d) far_d = d, far = i;
        }
        if (far_d > eps2) {
            keep[far] = 1;
            spans.push_back({far, b});
            spans.push_back({a, far});
        }
    }
    std::vector<Point> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(points[i]);
    return out;
}

Ring simplify(const Ring& ring, double eps) {
    Ring halved = ring;
    if (ring.size() >= 8) {
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = ring[i], b = ring[(i + 1) % n];
            halved[i] = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        }
    }
    Ring straight = drop_collinear(halved);
    if (straight.size() < 3) straight = std::move(halved);
    if (eps <= 0 || straight.size() < 6) return straight;
    const std::size_t n = straight.size();
    std::size_t g = 0;
    double g_d = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = straight[i].x - straight[0].x, dy = straight[i].y - straight[0].y;
        const double d = dx * dx + dy * dy;
        if (d > g_d) g_d = d, g = i;
    }
    std::vector<Point> first(straight.begin(), straight.begin() + static_cast<std::ptrdiff_t>(g) + 1);
    std::vector<Point> second(straight.begin() + static_cast<std::ptrdiff_t>(g), straight.end());
    second.push_back(straight[0]);
    const std::vector<Point> a = dp(first, eps), b = dp(second, eps);
    Ring out;
    out.insert(out.end(), a.begin(), a.end() - 1);
    out.insert(out.end(), b.begin(), b.end() - 1);
    if (out.size() < 3) return straight;
    return out;
}

Ring smooth(const Ring& ring, double tension) {
    const std::size_t n = ring.size();
    if (n < 3 || tension <= 0.001) return ring;
    auto at = [&](std::size_t i) { return ring[i % n]; };
    std::vector<double> d(n), weight(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = ring[i], b = at(i + 1);
        d[i] = std::max(std::sqrt(length(b.x - a.x, b.y - a.y)), 0.000001);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = at(i + n - 1), cur = ring[i], next = at(i + 1);
        const double mx = cur.x - prev.x, my = cur.y - prev.y, lx = next.x - cur.x, ly = next.y - cur.y;
        const double ml = length(mx, my), ll = length(lx, ly);
        if (ml == 0 || ll == 0) {
            weight[i] = 0;
            continue;
        }
        double c = (mx * lx + my * ly) / (ml * ll);
        c = c < -1 ? -1 : (c > 1 ? 1 : c);
        const double a = numeric::acos(c);
        weight[i] = a < 0.7 ? 1 : (a > 1.6 ? 0.14 : 1 - (a - 0.7) * 0.86 / 0.9);
    }
    Ring out;
    out.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const Point p0 = at(i + n - 1), p1 = ring[i], p2 = at(i + 1), p3 = at(i + 2);
        const double d0 = d[(i + n - 1) % n], d1 = d[i], d2 = d[(i + 1) % n];
        const double t1x = (p1.x - p0.x) / d0 - (p2.x - p0.x) / (d0 + d1) + (p2.x - p1.x) / d1;
        const double t1y = (p1.y - p0.y) / d0 - (p2.y - p0.y) / (d0 + d1) + (p2.y - p1.y) / d1;
        const double t2x = (p2.x - p1.x) / d1 - (p3.x - p1.x) / (d1 + d2) + (p3.x - p2.x) / d2;
        const double t2y = (p2.y - p1.y) / d1 - (p3.y - p1.y) / (d1 + d2) + (p3.y - p2.y) / d2;
        const double s1 = weight[i] * tension * d1 / 3, s2 = weight[(i + 1) % n] * tension * d1 / 3;
        const Point b1{p1.x + s1 * t1x, p1.y + s1 * t1y}, b2{p2.x - s2 * t2x, p2.y - s2 * t2y};
        const double span = length(p2.x - p1.x, p2.y - p1.y) + length(b1.x - p1.x, b1.y - p1.y) +
                            length(b2.x - b1.x, b2.y - b1.y);
        double steps = std::ceil(span);
        steps = steps < 1 ? 1 : (steps > 24 ? 24 : steps);
        if (steps != steps) steps = 1;
        const int count = static_cast<int>(steps);
        for (int k = 0; k < count; ++k) {
            const double t = static_cast<double>(k) / steps, u = 1 - t;
            const double c0 = u * u * u, c1 = 3 * u * u * t, c2 = 3 * u * t * t, c3 = t * t * t;
            out.push_back({c0 * p1.x + c1 * b1.x + c2 * b2.x + c3 * p2.x, c0 * p1.y + c1 * b1.y + c2 * b2.y + c3 * p2.y});
        }
    }
    return out;
}

double area(const Ring& ring) {
    const std::size_t n = ring.size();
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = ring[i], b = ring[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

bool contains(const Ring& ring, Point p) {
    const std::size_t n = ring.size();
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = ring[i], b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

Result<std::vector<Region>> classify_contours(std::vector<Ring> rings, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (rings.size() > kMaxRings) return fail(kTooManyContours);
    const std::size_t n = rings.size();
    std::vector<double> size(n);
    for (std::size_t i = 0; i < n; ++i) size[i] = std::abs(area(rings[i]));
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) boxes[i] = box_of(rings[order[i]]);
    std::vector<std::size_t> parent(n, 0);
    std::vector<std::uint32_t> depth(n, 0);
    // Only the rings whose box may hold the inside point are tested, and only those tests count
    // towards the bound: a ring the box rules out cannot contain the point, so the parent found,
    // the nearest larger ring that contains it, is the same as testing every larger ring.
    Candidates candidates(boxes);
    std::uint64_t tests = 0, looked = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelled(cancel)) return fail(kCancelled);
        const Point p = inside_point(rings[order[i]]);
        std::optional<std::string> stop;
        const std::optional<std::size_t> found = candidates.nearest(p, [&](std::size_t j) {
            // Boxes are cheap to look at but may be many: the flag is read every 4096 of them too.
            if (++looked % 4096 == 0 && cancelled(cancel)) {
                stop = kCancelled;
                return true;
            }
            if (surely_outside(boxes[j], p)) return false;
            ++tests;
            if (tests % 64 == 0 && cancelled(cancel)) stop = kCancelled;
            else if (tests > kMaxContainmentTests) stop = kComplexityLimit;
            return stop.has_value() || contains(rings[order[j]], p);
        });
        if (stop) return fail(*stop);
        if (found) {
            parent[i] = *found;
            depth[i] = depth[*found] + 1;
        }
        candidates.add(i);
    }
    std::vector<Region> regions;
    std::vector<std::size_t> region_of(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 != 0) continue;
        region_of[i] = regions.size();
        regions.push_back({std::move(rings[order[i]]), {}});
    }
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 != 0) regions[region_of[parent[i]]].holes.push_back(std::move(rings[order[i]]));
    return regions;
}

Result<std::vector<Region>> polygons(const Mask& mask, std::uint32_t width, std::uint32_t height, double eps,
                                     double tension, const common::CancelFlag& cancel) {
    std::vector<std::uint8_t> work;
    return polygons(mask, width, height, eps, tension, cancel, work);
}

Result<std::vector<Region>> polygons(const Mask& mask, std::uint32_t width, std::uint32_t height, double eps,
                                     double tension, const common::CancelFlag& cancel, std::vector<std::uint8_t>& work) {
    auto traced = trace(mask, width, height, cancel, work);
    if (!traced) return fail(traced.error());
    std::vector<Ring> kept;
    for (const Ring& ring : *traced) {
        if (cancelled(cancel)) return fail(kCancelled);
        Ring r = prepared(ring, eps, tension, 3);
        if (!r.empty()) kept.push_back(std::move(r));
    }
    return classify_contours(std::move(kept), cancel);
}

Result<std::vector<Region>> shapes_mm(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                      const common::CancelFlag& cancel, double scale, double eps, double tension,
                                      double minimum_area) {
    std::vector<std::uint8_t> work;
    return shapes_mm(mask, width, height, cancel, scale, eps, tension, minimum_area, work);
}

Result<std::vector<Region>> shapes_mm(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                      const common::CancelFlag& cancel, double scale, double eps, double tension,
                                      double minimum_area, std::vector<std::uint8_t>& work, const Band* band) {
    auto traced = trace(mask, width, height, cancel, work, band);
    if (!traced) return fail(traced.error());
    const double half_w = static_cast<double>(width) / 2, half_h = static_cast<double>(height) / 2;
    std::vector<Ring> kept;
    for (const Ring& ring : *traced) {
        if (cancelled(cancel)) return fail(kCancelled);
        Ring r = prepared(ring, eps, tension, minimum_area);
        if (r.empty()) continue;
        for (Point& p : r) p = {(p.x - half_w) * scale, (half_h - p.y) * scale};
        kept.push_back(std::move(r));
    }
    return classify_contours(std::move(kept), cancel);
}

}  // namespace maker::contours
