#pragma once
// Two-dimensional regions as values. Every operation is const and answers a new cross section;
// the contours sit behind a shared pointer to immutable state, so copies are cheap. Outer
// contours run counter-clockwise (positive area), holes clockwise, and no two contours cross or
// touch. Clipping and offsetting run on Clipper's integer grid of 1e-8 mm.
#include <cstddef>
#include <memory>
#include <vector>

namespace solid {

struct Vec2 {
    double x = 0;
    double y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

using SimplePolygon = std::vector<Vec2>;  // a closed ring, each corner once
using Polygons = std::vector<SimplePolygon>;

// Which points a set of possibly overlapping rings fills, by their winding number w.
enum class FillRule {
    EvenOdd,   // w odd
    NonZero,   // w != 0
    Positive,  // w > 0
    Negative,  // w < 0
};

enum class JoinType { Square, Round, Miter };

class CrossSection {
public:
    CrossSection();  // empty
    // The region the rings fill under the rule; an empty list gives an empty cross section.
    explicit CrossSection(const Polygons& rings, FillRule rule = FillRule::Positive);

    // A regular polygon of `segments` corners on the circle (below 3: a count from the radius,
    // as for offsets), the first at (radius, 0).
    static CrossSection circle(double radius, int segments);
    // A rectangle from the origin, or centred on it.
    static CrossSection square(double width, double height, bool center);
    // The convex hull of the points.
    static CrossSection hull(const SimplePolygon& points);

    CrossSection operator+(const CrossSection& other) const;  // union
    CrossSection operator-(const CrossSection& other) const;  // difference
    CrossSection operator^(const CrossSection& other) const;  // intersection

    // Grows (delta > 0) or shrinks the region. With round joins a full turn takes
    // `circular_segments` steps (below 3: a count from the radius, about one per millimetre of
    // arc and at most one per 10 degrees); the miter limit bounds mitred corners in units of delta.
    CrossSection offset(double delta, JoinType join, double miter_limit, int circular_segments) const;
    // Drops contours thinner than epsilon and corners that lie within epsilon of the line
    // through their neighbours.
    CrossSection simplify(double epsilon) const;
    CrossSection translate(Vec2 by) const;
    CrossSection rotate(double degrees) const;  // counter-clockwise about the origin

    bool is_empty() const;
    double area() const;  // outer contours count positive, holes negative
    std::size_t num_contour() const;
    Polygons to_polygons() const;

private:
    explicit CrossSection(std::shared_ptr<const Polygons> contours);
    std::shared_ptr<const Polygons> contours_;
};

// The shoelace area of the closed ring: positive when it runs counter-clockwise.
double signed_area(const SimplePolygon& ring);

}  // namespace solid
