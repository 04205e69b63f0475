/*
 * Builds plane regions and derives new ones from them, mostly by a round trip: to_grid snaps
 * corners to Clipper's integers, clip merges or combines the rings, from_grid turns the result
 * back into doubles, and shared wraps it as immutable contours. hull, translate and rotate stay in
 * doubles and skip the grid. The booleans, offset and simplify fill by positive winding, so they
 * depend on outer rings running counter-clockwise and holes clockwise.
 */
#include "solid/angles.hpp"
#include "solid/cross_section.hpp"
#include "solid/detail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace solid {
namespace detail {

// A ring with one unusable corner is dropped whole, since leaving out just that corner would
// change its shape. The test comes before the rounding because llround gives no meaningful result
// for NaN or infinity.
ClipperLib::Paths to_grid(const Polygons& rings) {
    ClipperLib::Paths out;
    out.reserve(rings.size());
    for (const SimplePolygon& ring : rings) {
        ClipperLib::Path path;
        path.reserve(ring.size());
        bool finite = true;
        for (const Vec2& p : ring) {
            // Beyond a few kilometres the grid's 64-bit range would overflow; no object gets there.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e9 || std::fabs(p.y) > 1e9) {
                finite = false;
                break;
            }
            // 1.5 mm becomes 150,000,000; corners nearer to each other than the grid step can land
            // on the same point.
            path.emplace_back(std::llround(p.x * kGridScale), std::llround(p.y * kGridScale));
        }
        if (finite && path.size() >= 3) out.push_back(std::move(path));
    }
    return out;
}

// Keeps the order of the corners, and with it the orientation that tells outer rings from holes.
// Rings of fewer than three corners enclose nothing and are left out.
Polygons from_grid(const ClipperLib::Paths& paths) {
    Polygons out;
    out.reserve(paths.size());
    for (const ClipperLib::Path& path : paths) {
        if (path.size() < 3) continue;
        SimplePolygon ring;
        ring.reserve(path.size());
        for (const ClipperLib::IntPoint& p : path)
            ring.push_back({static_cast<double>(p.X) / kGridScale, static_cast<double>(p.Y) / kGridScale});
        out.push_back(std::move(ring));
    }
    return out;
}

// With no clip paths, a union resolves the overlaps of the subject rings among themselves. The
// same fill rule reads both operands.
ClipperLib::Paths clip(ClipperLib::ClipType type, const ClipperLib::Paths& subject, const ClipperLib::Paths* clip_paths,
                       ClipperLib::PolyFillType rule) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    if (clip_paths) clipper.AddPaths(*clip_paths, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(type, out, rule, rule);
    return out;
}

int default_segments(double radius) {
    const int by_angle = 360 / 10;
    const int by_length = static_cast<int>(2.0 * std::fabs(radius) * std::numbers::pi / 1.0);
    // Adding 3 and then cutting to a multiple of four rounds up: radius 5 gives min(36, 31) + 3 =
    // 34, cut to 32. A tiny radius would end at 0, hence the floor of 4.
    int n = std::min(by_angle, by_length) + 3;
    n -= n % 4;
    return std::max(n, 4);
}

}  // namespace detail

namespace {

ClipperLib::PolyFillType grid_rule(FillRule rule) {
    switch (rule) {
        case FillRule::EvenOdd: return ClipperLib::pftEvenOdd;
        case FillRule::NonZero: return ClipperLib::pftNonZero;
        case FillRule::Positive: return ClipperLib::pftPositive;
        case FillRule::Negative: return ClipperLib::pftNegative;
    }
    // Reached only by a value outside the enumeration.
    return ClipperLib::pftPositive;
}

std::shared_ptr<const Polygons> shared(Polygons rings) { return std::make_shared<const Polygons>(std::move(rings)); }

// Both operands go through the grid on every call, so the result's corners are multiples of the
// grid step even where an operand's were not.
std::shared_ptr<const Polygons> boolean(ClipperLib::ClipType type, const Polygons& a, const Polygons& b) {
    const ClipperLib::Paths subject = detail::to_grid(a), other = detail::to_grid(b);
    return shared(detail::from_grid(detail::clip(type, subject, &other, ClipperLib::pftPositive)));
}

}  // namespace

// For the corners (0,0), (2,0), (2,1), (0,1) the terms are 0, 2, 2 and 0, which gives area 2; the
// reverse order gives -2. An empty ring never enters the loop, so the modulo cannot divide by
// zero.
double signed_area(const SimplePolygon& ring) {
    double twice = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const Vec2& p = ring[i];
        const Vec2& q = ring[(i + 1) % n];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}

// An empty list rather than a null pointer, because the methods dereference contours_ without a
// test.
CrossSection::CrossSection() : contours_(shared({})) {}

// Takes the contours as they are, without a clipping pass, so the caller must already have them
// oriented and free of crossings.
CrossSection::CrossSection(std::shared_ptr<const Polygons> contours) : contours_(std::move(contours)) {}

CrossSection::CrossSection(const Polygons& rings, FillRule rule)
    : contours_(shared(detail::from_grid(
          detail::clip(ClipperLib::ctUnion, detail::to_grid(rings), nullptr, grid_rule(rule))))) {}

CrossSection CrossSection::circle(double radius, int segments) {
    // Written as a negation so that NaN is turned away along with zero and negative radii.
    if (!(radius > 0)) return CrossSection();
    const int n = segments > 2 ? segments : detail::default_segments(radius);
    const double step = 360.0 / n;
    SimplePolygon ring(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ring[static_cast<std::size_t>(i)] = {radius * cosd(step * i), radius * sind(step * i)};
    return CrossSection(Polygons{std::move(ring)});
}

CrossSection CrossSection::square(double width, double height, bool center) {
    if (!(width >= 0) || !(height >= 0) || (width == 0 && height == 0)) return CrossSection();
    const double x0 = center ? -width / 2 : 0, y0 = center ? -height / 2 : 0;
    return CrossSection(Polygons{{{x0, y0}, {x0 + width, y0}, {x0 + width, y0 + height}, {x0, y0 + height}}});
}

// Works on the doubles directly; the chain comes out counter-clockwise, so it can be stored
// without a union.
CrossSection CrossSection::hull(const SimplePolygon& points) {
    // Andrew's monotone chain; collinear points are left out.
    SimplePolygon sorted;
    sorted.reserve(points.size());
    for (const Vec2& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) sorted.push_back(p);
    std::sort(sorted.begin(), sorted.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Sorting has put equal points side by side, which unique needs.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() < 3) return CrossSection();
    auto turn = [](const Vec2& o, const Vec2& a, const Vec2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    SimplePolygon chain(2 * sorted.size());
    std::size_t k = 0;
    // The lower side, left to right: a corner goes when the step to p does not turn left there.
    // Over (0,0), (0,1), (1,0), the turn at (0,1) is -1, so it is popped and (1,0) follows (0,0).
    for (const Vec2& p : sorted) {
        while (k >= 2 && turn(chain[k - 2], chain[k - 1], p) <= 0) --k;
        chain[k++] = p;
    }
    // The upper side, right to left, starting at the last point but one because the last already
    // ends the lower side. The bound `lower` keeps this pass from popping corners of the lower
    // side.
    for (std::size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(chain[k - 2], chain[k - 1], sorted[i]) <= 0) --k;
        chain[k++] = sorted[i];
    }
    chain.resize(k - 1);  // the last point repeats the first
    if (chain.size() < 3) return CrossSection();
    return CrossSection(shared(Polygons{std::move(chain)}));
}

CrossSection CrossSection::operator+(const CrossSection& other) const {
    return CrossSection(boolean(ClipperLib::ctUnion, *contours_, *other.contours_));
}

CrossSection CrossSection::operator-(const CrossSection& other) const {
    return CrossSection(boolean(ClipperLib::ctDifference, *contours_, *other.contours_));
}

CrossSection CrossSection::operator^(const CrossSection& other) const {
    return CrossSection(boolean(ClipperLib::ctIntersection, *contours_, *other.contours_));
}

// Arc tolerance and distance are handed to Clipper in grid units, while the miter limit is a ratio
// and needs no scaling.
CrossSection CrossSection::offset(double delta, JoinType join, double miter_limit, int circular_segments) const {
    if (!std::isfinite(delta)) return CrossSection();
    const ClipperLib::Paths paths = detail::to_grid(*contours_);
    const double grid_delta = delta * detail::kGridScale;
    double arc_tolerance = 0.25;  // Clipper's own default, for the joins that do not round
    ClipperLib::JoinType grid_join = ClipperLib::jtSquare;
    if (join == JoinType::Miter) grid_join = ClipperLib::jtMiter;
    if (join == JoinType::Round) {
        grid_join = ClipperLib::jtRound;
        // With n = 36 and delta = 1 mm the tolerance is (1 - cos 5°) * 1e8, about 380,530 grid
        // units.
        const int n = circular_segments > 2 ? circular_segments : detail::default_segments(delta);
        // Clipper takes a whole turn in pi / acos(1 - tolerance / |delta|) steps; solve for n.
        arc_tolerance = (1 - std::cos(std::numbers::pi / n)) * std::fabs(grid_delta);
    }
    ClipperLib::ClipperOffset offsetter(miter_limit, arc_tolerance);
    offsetter.AddPaths(paths, grid_join, ClipperLib::etClosedPolygon);
    ClipperLib::Paths grown;
    offsetter.Execute(grown, grid_delta);
    return CrossSection(shared(detail::from_grid(detail::clip(ClipperLib::ctUnion, grown, nullptr, ClipperLib::pftPositive))));
}

// Merges first so that areas are measured on real contours, then drops slivers, then thins the
// corners of what is left.
CrossSection CrossSection::simplify(double epsilon) const {
    const ClipperLib::Paths merged =
        detail::clip(ClipperLib::ctUnion, detail::to_grid(*contours_), nullptr, ClipperLib::pftPositive);
    // A contour whose area is no more than its longer side times epsilon is a sliver.
    ClipperLib::Paths kept;
    for (const ClipperLib::Path& path : merged) {
        double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x, min_y = min_x, max_y = -min_x;
        for (const ClipperLib::IntPoint& p : path) {
            min_x = std::min(min_x, static_cast<double>(p.X));
            max_x = std::max(max_x, static_cast<double>(p.X));
            min_y = std::min(min_y, static_cast<double>(p.Y));
            max_y = std::max(max_y, static_cast<double>(p.Y));
        }
        const double side = std::max(max_x - min_x, max_y - min_y);
        // With epsilon 0.01, a strip of 10 by 0.005 mm has area 0.05 against a limit of 0.1 and
        // goes. The absolute value puts holes to the same test, so a narrow hole is filled.
        if (std::fabs(ClipperLib::Area(path)) > side * epsilon * detail::kGridScale) kept.push_back(path);
    }
    // Removing corners can make rings cross, so a last union restores clean contours.
    const ClipperLib::Paths thinned = detail::simplify_rings(kept, epsilon * detail::kGridScale);
    return CrossSection(shared(detail::from_grid(detail::clip(ClipperLib::ctUnion, thinned, nullptr, ClipperLib::pftPositive))));
}

// Moves a copy, as the stored contours may be shared with other cross sections. A shift keeps
// orientation, so no clipping is needed.
CrossSection CrossSection::translate(Vec2 by) const {
    Polygons moved = *contours_;
    for (SimplePolygon& ring : moved)
        for (Vec2& p : ring) p = {p.x + by.x, p.y + by.y};
    return CrossSection(shared(std::move(moved)));
}

// The braces compute both coordinates before p is assigned, so the new y still uses the old x.
CrossSection CrossSection::rotate(double degrees) const {
    const double c = cosd(degrees), s = sind(degrees);
    Polygons turned = *contours_;
    for (SimplePolygon& ring : turned)
        for (Vec2& p : ring) p = {c * p.x - s * p.y, s * p.x + c * p.y};
    return CrossSection(shared(std::move(turned)));
}

bool CrossSection::is_empty() const { return contours_->empty(); }

// A 10 by 10 square with a 4 by 4 hole sums to 100 - 16 = 84.
double CrossSection::area() const {
    double sum = 0;
    for (const SimplePolygon& ring : *contours_) sum += signed_area(ring);
    return sum;
}

// Holes count as contours too.
std::size_t CrossSection::num_contour() const { return contours_->size(); }

Polygons CrossSection::to_polygons() const { return *contours_; }

}  // namespace solid
