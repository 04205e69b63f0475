// The text's own outline builder: glyph curves flattened to a tolerance tied to the text size,
// contours closed without repeating their start point.
#include "maker/text.hpp"

#include "common/saturate.hpp"

#include <algorithm>
#include <cmath>

namespace maker::text {
namespace {

using contours::Point;
using contours::Ring;

// Caps the points a single curve can add, however large the text or small the tolerance.
constexpr std::uint32_t kMaxSegments = 64;

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Segments for a curve whose second difference is d mm: the flattening error of n chords stays
// near the tolerance.
std::uint32_t segments(double factor, double d, double tolerance) {
    // With factor 2, d 1 and tolerance 0.05 this is sqrt(2 / 0.4), about 2.24, so 3 chords. The
    // floor of 0.0001 keeps a zero tolerance from dividing by zero, and a straight curve (d = 0)
    // is raised to 1 below so that its end point is still added.
    const double n = std::ceil(std::sqrt(factor * d / (8 * std::max(tolerance, 0.0001))));
    return std::clamp<std::uint32_t>(common::saturating_cast<std::uint32_t>(n), 1, kMaxSegments);
}

void drop_trailing_start(Ring& ring) {
    while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
}

}  // namespace

// Glyph y is subtracted, which turns the outline upside down relative to the font's own axis.
Point Builder::map(float x, float y) const {
    return {origin_x_ + scale_ * static_cast<double>(x), origin_y_ - scale_ * static_cast<double>(y)};
}

void Builder::move_to(float x, float y) {
    flush();
    last_ = map(x, y);
    current_.push_back(last_);
}

void Builder::line_to(float x, float y) {
    last_ = map(x, y);
    current_.push_back(last_);
    last_was_line_ = true;
}

// The start point is already in the contour, so j begins at 1; at j = n, t is exactly 1 and the
// last point lands on e.
void Builder::quad_to(float x1, float y1, float x, float y) {
    const Point p0 = last_, c = map(x1, y1), e = map(x, y);
    const double d = length(p0.x - 2 * c.x + e.x, p0.y - 2 * c.y + e.y);
    const std::uint32_t n = segments(2, d, tolerance_);
    for (std::uint32_t j = 1; j <= n; ++j) {
        const double t = static_cast<double>(j) / n, mt = 1 - t;
        const double a = mt * mt, b = 2 * mt * t, cc = t * t;
        current_.push_back({a * p0.x + b * c.x + cc * e.x, a * p0.y + b * c.y + cc * e.y});
    }
    last_ = e;
    last_was_line_ = false;
}

void Builder::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    const Point p0 = last_, c1 = map(x1, y1), c2 = map(x2, y2), e = map(x, y);
    // A cubic has two second differences; the larger one bounds its bending everywhere. The
    // factors 6 here and 2 for quadratics are degree times degree minus one.
    const double d = std::max(length(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                              length(c1.x - 2 * c2.x + e.x, c1.y - 2 * c2.y + e.y));
    const std::uint32_t n = segments(6, d, tolerance_);
    for (std::uint32_t j = 1; j <= n; ++j) {
        const double t = static_cast<double>(j) / n, mt = 1 - t;
        const double a = mt * mt * mt, b = 3 * mt * mt * t, cc = 3 * mt * t * t, dd = t * t * t;
        current_.push_back({a * p0.x + b * c1.x + cc * c2.x + dd * e.x, a * p0.y + b * c1.y + cc * c2.y + dd * e.y});
    }
    last_ = e;
    last_was_line_ = false;
}

void Builder::close() {
    Ring ring = std::move(current_);
    current_.clear();
    if (ring.size() < 2) return;
    drop_trailing_start(ring);
    // A contour closed by a straight edge starts where that edge begins.
    if (last_was_line_ && ring.size() >= 3) {
        // Rotates right by one: A B C D becomes D A B C. The new last point may equal the new
        // first, hence the second drop.
        std::rotate(ring.rbegin(), ring.rbegin() + 1, ring.rend());
        drop_trailing_start(ring);
    }
    if (ring.size() > 2) contours_.push_back(std::move(ring));
}

// Keeps a contour that was never closed explicitly, without the rotation close() applies; fewer
// than three points enclose nothing and are dropped.
void Builder::flush() {
    Ring ring = std::move(current_);
    current_.clear();
    drop_trailing_start(ring);
    if (ring.size() > 2) contours_.push_back(std::move(ring));
}

}  // namespace maker::text
