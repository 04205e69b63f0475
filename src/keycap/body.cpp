/*
 * Assembles the shell from side bands between neighbouring rings and flat faces that close them.
 * Adjoining pieces take their edges from the same rings, so their corners coincide. The top stays
 * open at the last wall ring, which top_outline returns for the face that closes it.
 */
#include "keycap/body.hpp"

#include "keycap/face.hpp"

namespace keycap {

fonts::Result<Triangles> body_shell() {
    const auto steps = profile();
    const std::vector<Ring3> wall = body(steps);
    // The cavity wall rises straight to 3.7, then narrows to the roof at 4.5, leaving 1.5 of solid
    // material below the top at 6.
    const Ring3 c0 = ring(8.55, 3.2, 0);
    Ring3 c1 = c0;
    for (Point3& p : c1) p.z = 3.7;
    const Ring3 c2 = ring(7.75, 2.4, 4.5);
    const Ring3 s0 = stem_circle(2.85, 0), s1 = stem_circle(2.85, 4), s2 = stem_circle(3.35, 4.5);
    const Ring3 x0 = cross(0), x1 = cross(4.5);

    Triangles out;
    out.reserve(1600 * 9);
    for (std::size_t i = 0; i + 1 < wall.size(); ++i) band(out, wall[i], wall[i + 1], Facing::outward);
    band(out, c0, c1, Facing::inward);
    band(out, c1, c2, Facing::inward);
    // Each of these faces borders empty space below it, hence the fixed false for facing down.
    auto face = [&](const Ring3& outer, std::vector<Ring> holes, double z) -> std::optional<std::string> {
        return cap(out, xy(outer), holes, z, false);
    };
    if (auto e = face(wall[0], {xy(c0)}, 0)) return fonts::fail(*e);  // bottom rim
    band(out, s0, s1, Facing::outward);
    band(out, s1, s2, Facing::outward);
    if (auto e = face(c2, {xy(s2)}, 4.5)) return fonts::fail(*e);  // cavity roof
    if (auto e = face(s0, {xy(x0)}, 0)) return fonts::fail(*e);    // stem bottom around the socket
    band(out, x0, x1, Facing::inward);
    if (auto e = face(x1, {}, 4.5)) return fonts::fail(*e);  // socket ceiling
    return out;
}

Ring top_outline() { return xy(body(profile()).back()); }

}  // namespace keycap
