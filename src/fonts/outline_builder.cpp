/*
 * Turns glyph outlines into simple data in two ways. Builder answers the drawing calls by
 * replacing curves with short chords and gathering the points into rings, while Height follows the
 * same calls and keeps only the greatest y. Both remember the current point, because a curve call
 * carries its controls and end but not its start. Once Builder hits its point budget or sees the
 * cancel flag, it sets stop_ for good and stopped() reports it.
 */
#include "fonts/outline_builder.hpp"

#include <cmath>

namespace fonts {
namespace {

double distance(Vec2 a, Vec2 b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Segments for a curve whose control polygon is `length` font units long: grows with the square
// root of the length in millimetres, 2 to 64.
std::size_t segments(double length, double scale) {
    // For example, 1 mm gives sqrt(12.5) = 3.54, so 4 segments; 4 mm gives 7.07, so 8.
    double n = std::ceil(std::sqrt(length * scale / 0.08));
    if (!(n > 2)) return 2;  // also NaN
    if (n > 64) return 64;
    return static_cast<std::size_t>(n);
}

}  // namespace

void Builder::add(Vec2 p) {
    if (count_ >= kMaxGlyphPoints || cancelled()) {
        stop_ = true;
        return;
    }
    ring_.push_back(p);
    ++count_;
}

void Builder::finish_ring() {
    // A shorter ring is dropped, though its points stay counted in count_. The clear() below also
    // brings the moved-from vector back to a known empty state.
    if (ring_.size() >= 3) rings_.push_back(std::move(ring_));
    ring_.clear();
}

void Builder::move_to(Vec2 p) {
    finish_ring();
    last_ = p;
    add(p);
}

void Builder::line_to(Vec2 p) {
    last_ = p;
    add(p);
}

void Builder::quad_to(Vec2 c, Vec2 p) {
    const Vec2 p0 = last_;
    last_ = p;
    if (count_ >= kMaxGlyphPoints) {
        stop_ = true;
        return;
    }
    const std::size_t n = segments(distance(p0, c) + distance(c, p), scale_);
    // Starts at 1 because p0 was added by the call before; at i = n, u is 0 and the point is
    // exactly p.
    for (std::size_t i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n), u = 1 - t;
        double a = u * u, b = 2 * u * t, d = t * t;
        add({a * p0.x + b * c.x + d * p.x, a * p0.y + b * c.y + d * p.y});
    }
}

void Builder::curve_to(Vec2 c1, Vec2 c2, Vec2 p) {
    const Vec2 p0 = last_;
    last_ = p;
    if (count_ >= kMaxGlyphPoints) {
        stop_ = true;
        return;
    }
    const std::size_t n = segments(distance(p0, c1) + distance(c1, c2) + distance(c2, p), scale_);
    for (std::size_t i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n), u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, e = 3 * u * t * t, d = t * t * t;
        add({a * p0.x + b * c1.x + e * c2.x + d * p.x, a * p0.y + b * c1.y + e * c2.y + d * p.y});
    }
}

void Height::line_to(Vec2 p) {
    last_y_ = p.y;
    see(p.y);
}

void Height::quad_to(Vec2 c, Vec2 p) {
    const double y0 = last_y_, y1 = c.y, y2 = p.y;
    const double d = y0 - 2 * y1 + y2;
    if (d != 0) {
        // The slope in y is zero here. Heights 0, 100, 0 give d = -200, t = 0.5 and a top of 50,
        // not the control's 100.
        double t = (y0 - y1) / d;
        if (t > 0 && t < 1) {
            double u = 1 - t;
            see(u * u * y0 + 2 * u * t * y1 + t * t * y2);
        }
    }
    line_to(p);
}

void Height::curve_to(Vec2 c1, Vec2 c2, Vec2 p) {
    const double y0 = last_y_, y1 = c1.y, y2 = c2.y, y3 = p.y;
    // a, b and c are the coefficients of a third of the derivative, a·t² + b·t + c; its roots
    // inside (0, 1) are the candidate extremes.
    const double a = 3 * y1 - y0 - 3 * y2 + y3;
    const double b = 2 * (y0 - 2 * y1 + y2);
    const double c = y1 - y0;
    auto at = [&](double t) {
        if (!(t > 0 && t < 1)) return;
        double u = 1 - t;
        see(u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
    };
    if (std::fabs(a) >= 1e-12) {
        double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            double r = std::sqrt(disc);
            at((-b + r) / (2 * a));
            at((-b - r) / (2 * a));
        }
    } else if (std::fabs(b) >= 1e-12) {
        // The quadratic term vanishes for symmetric arches: heights 0, 100, 100, 0 give a = 0, b =
        // -200, c = 100, so t = 0.5 and a top of 75.
        at(-c / b);
    }
    line_to(p);
}

}  // namespace fonts
