#pragma once
// The rings a keycap is made of and the wall bands between them. Millimetres; z points up; a
// triangle list holds nine doubles per triangle, fronts counter-clockwise seen from outside.
#include "keycap/glyph.hpp"

#include <array>
#include <span>
#include <vector>

namespace keycap {

struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const Point3&, const Point3&) = default;
};

using Ring3 = std::vector<Point3>;
using Triangles = std::vector<double>;

// One step of the outer wall: how far it stands in from the bottom edge, and at what height.
struct ProfileStep {
    double inset;
    double z;
};

// Straight up to 4.42, a fillet of radius 1.4 through 45 degrees, a 45-degree slope to the top at 6.
std::array<ProfileStep, 9> profile();

// A rounded square of half-width h and corner radius r at height z: four quarter arcs of 13
// points, counter-clockwise from (h, h - r), 52 points.
Ring3 ring(double h, double r, double z);
// One ring per profile step: ring(10.6 - inset, 4.6 - inset, z).
std::vector<Ring3> body(std::span<const ProfileStep> steps);
// The 12 corners of the cross socket at height z, counter-clockwise.
Ring3 cross(double z);
// A 48-sided circle of the stem, counter-clockwise from (radius, 0).
Ring3 stem_circle(double radius, double z);

Ring3 ring_z(const Ring& ring, double z);
Ring xy(const Ring3& ring);

enum class Facing { outward, inward };

// Two triangles per segment joining `lower` to `upper` (the same number of points). With
// counter-clockwise rings an outward band faces away from the ring's inside, an inward one towards it.
void band(Triangles& out, const Ring3& lower, const Ring3& upper, Facing facing);

}  // namespace keycap
