/*
 * Generates the point rings of a keycap's outer wall, socket and stem, and joins pairs of rings
 * into triangle walls. Points are paired by index alone, so two rings for one band must have the
 * same count, direction and starting corner.
 */
#include "keycap/shape.hpp"

#include "common/trig.hpp"

#include <numbers>

namespace keycap {
namespace {

constexpr double kPi = std::numbers::pi;

void push(Triangles& out, const Point3& a, const Point3& b, const Point3& c) {
    out.insert(out.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
}

}  // namespace

std::array<ProfileStep, 9> profile() {
    std::array<ProfileStep, 9> steps{};
    steps[0] = {0, 0};
    steps[1] = {0, 4.42};
    for (int k = 1; k <= 6; ++k) {
        const double a = 7.5 * k * kPi / 180;
        // At k = 6 the angle is 45 degrees: inset 0.41 and height 5.41. From there to (1, 6) both
        // grow by 0.59, so the slope continues the fillet without a kink.
        steps[static_cast<std::size_t>(k) + 1] = {1.4 * (1 - common::cos(a)), 4.42 + 1.4 * common::sin(a)};
    }
    steps[8] = {1, 6};
    return steps;
}

Ring3 ring(double h, double r, double z) {
    static constexpr double kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    Ring3 out;
    out.reserve(52);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= 12; ++i) {
            const double a = (i / 12.0 + k) * kPi * 0.5;
            out.push_back({r * common::cos(a) + kSigns[k][0] * (h - r), r * common::sin(a) + kSigns[k][1] * (h - r), z});
        }
    return out;
}

std::vector<Ring3> body(std::span<const ProfileStep> steps) {
    std::vector<Ring3> rings;
    rings.reserve(steps.size());
    // Taking the inset from both values keeps h - r at 6: the corner centres stay put and the wall
    // moves in evenly all round.
    for (const ProfileStep& s : steps) rings.push_back(ring(10.6 - s.inset, 4.6 - s.inset, s.z));
    return rings;
}

Ring3 cross(double z) {
    static constexpr double kCorners[12][2] = {
        {2.05, -0.675}, {2.05, 0.675},  {0.675, 0.675},   {0.675, 2.05},   {-0.675, 2.05}, {-0.675, 0.675},
        {-2.05, 0.675}, {-2.05, -0.675}, {-0.675, -0.675}, {-0.675, -2.05}, {0.675, -2.05}, {0.675, -0.675},
    };
    Ring3 out;
    for (const auto& c : kCorners) out.push_back({c[0], c[1], z});
    return out;
}

Ring3 stem_circle(double radius, double z) {
    Ring3 out;
    out.reserve(48);
    for (int k = 0; k < 48; ++k) {
        const double a = k * 2 * kPi / 48;
        out.push_back({radius * common::cos(a), radius * common::sin(a), z});
    }
    return out;
}

// Keeps x, y and the order of points, so one outline at two heights gives rings that band can join
// into a vertical wall.
Ring3 ring_z(const Ring& ring, double z) {
    Ring3 out;
    out.reserve(ring.size());
    for (const Point& p : ring) out.push_back({p.x, p.y, z});
    return out;
}

Ring xy(const Ring3& ring) {
    Ring out;
    out.reserve(ring.size());
    for (const Point3& p : ring) out.push_back({p.x, p.y});
    return out;
}

void band(Triangles& out, const Ring3& lower, const Ring3& upper, Facing facing) {
    const std::size_t n = lower.size();
    if (upper.size() != n) return;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Point3 &ai = lower[i], &aj = lower[j], &bi = upper[i], &bj = upper[j];
        if (facing == Facing::outward) {
            push(out, ai, aj, bj);
            push(out, ai, bj, bi);
        } else {
            // Swapping the last two corners of each triangle turns its front to the other side.
            push(out, ai, bj, aj);
            push(out, ai, bi, bj);
        }
    }
}

}  // namespace keycap
