// The hanging hole: a straight tunnel across the body, parallel to the bed, with funnel-shaped
// mouths, placed again a few hundredths of a millimetre away when the result is not closed. The
// tunnel and all its funnels are one lofted mesh, taken away from the body in one operation.
#include "charm/charm.hpp"
#include "common/trig.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace charm {
namespace {

using solid::CrossSection;
using solid::Solid;

constexpr int kHoleSegments = 48;
constexpr double kSpare = 2;            // the tunnel runs this far beyond the outermost crossings
constexpr double kMinWall = 0.6;        // below the hole, and above it
constexpr double kMinPocketGap = 0.3;   // between an inlaid legend's pocket and the hole
constexpr double kMouthOut = 0.4;       // the chamfer begins this far outside the surface
constexpr double kMouthIn = 0.02;       // and its wide slab reaches this far inside
constexpr double kNarrowing = 0.05;     // the funnel ends on the profile narrowed by this much
constexpr double kMinChamfer = 0.1;
constexpr double kNoChamfer = 0.05;     // a chamfer of this or less is none

struct Nudge {
    double dy, dz;
};
// Placements tried in order when a candidate's mesh is not closed.
constexpr Nudge kPlacements[] = {{0, 0}, {0.013, 0.009}, {-0.021, 0.017}, {0.031, -0.027}};

struct Interval {
    double entry, exit;
};

// The hull of the circles around the hole's centres (two for a slot), with the drop's tip when
// asked: the profile in the hole frame, u towards the legend face and v across.
solid::SimplePolygon profile_of(const Hole& hole) {
    const double r = hole.d / 2;
    std::vector<solid::Vec2> centres;
    if (hole.slot > 0) {
        if (hole.huong_slot == "ngang") centres = {{0, -hole.slot / 2}, {0, hole.slot / 2}};
        else centres = {{-hole.slot / 2, 0}, {hole.slot / 2, 0}};
    } else {
        centres = {{0, 0}};
    }
    solid::SimplePolygon points;
    for (const solid::Vec2& c : centres) {
        for (int i = 0; i < kHoleSegments; ++i) {
            const double angle = 2 * std::numbers::pi * i / kHoleSegments;
            points.push_back({c.x + r * common::cos(angle), c.y + r * common::sin(angle)});
        }
        // The drop's tip: its tangents to the circle stand at 45 degrees to the bed.
        if (hole.hinh == "giot") points.push_back({c.x + std::sqrt(2.0) * r, c.y});
    }
    const solid::Polygons hull = CrossSection::hull(points).to_polygons();
    return hull.empty() ? solid::SimplePolygon{} : hull.front();
}

// Where the line y = y0 runs inside the outline turned by -goc: the crossings of its edges,
// sorted and taken in pairs, each pair longer than 0.001.
std::vector<Interval> solid_intervals(const CrossSection& body, double goc, double y0) {
    std::vector<double> crossings;
    for (const solid::SimplePolygon& ring : body.rotate(-goc).to_polygons()) {
        for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
            const solid::Vec2& p = ring[i];
            const solid::Vec2& q = ring[(i + 1) % n];
            if ((y0 < p.y) != (y0 < q.y)) crossings.push_back(p.x + (q.x - p.x) * (y0 - p.y) / (q.y - p.y));
        }
    }
    std::sort(crossings.begin(), crossings.end());  // all finite: the total order is the usual one
    std::vector<Interval> out;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        if (crossings[i + 1] - crossings[i] > 0.001) out.push_back({crossings[i], crossings[i + 1]});
    return out;
}

// How far the cutter reaches beyond the hole's profile along the axis: a piece of a straight
// line from (x0, d0) to (x1, d1).
struct Reach {
    double x0, x1, d0, d1;
    double at(double x) const { return x1 == x0 ? std::max(d0, d1) : d0 + (d1 - d0) * (x - x0) / (x1 - x0); }
};

// The tunnel and its funnels as pieces of reach: the tunnel itself (reach 0) from before the first
// crossing to after the last, and at every crossing the mouth's wide slab, then the taper down to
// the profile narrowed a little, as deep as the interval allows.
std::vector<Reach> reaches_of(const std::vector<Interval>& intervals, double vat) {
    std::vector<Reach> out{{intervals.front().entry - kSpare, intervals.back().exit + kSpare, 0, 0}};
    if (vat <= kNoChamfer) return out;
    for (const Interval& span : intervals) {
        const double a = span.entry, b = span.exit;
        // A short interval gets a shallower, steeper funnel with the same mouth.
        const double c = std::min(vat, (b - a) / 3);
        if (c < kMinChamfer) continue;
        out.push_back({a - kMouthOut, a + kMouthIn, vat, vat});
        out.push_back({a + kMouthIn, a + c, vat, -kNarrowing});
        out.push_back({b - c, b - kMouthIn, -kNarrowing, vat});
        out.push_back({b - kMouthIn, b + kMouthOut, vat, vat});
    }
    return out;
}

struct Station {
    double x, d;
};

// The greatest reach along the axis, as the stations where it bends or steps: at every end of a
// piece and wherever two pieces cross, the reach just before and just after.
std::vector<Station> stations_of(const std::vector<Reach>& pieces) {
    std::vector<double> xs;
    for (const Reach& p : pieces) xs.insert(xs.end(), {p.x0, p.x1});
    for (std::size_t i = 0; i < pieces.size(); ++i)
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            const Reach& p = pieces[i];
            const Reach& q = pieces[j];
            const double lo = std::max(p.x0, q.x0), hi = std::min(p.x1, q.x1);
            if (!(lo < hi)) continue;
            const double f = p.at(lo) - q.at(lo), g = p.at(hi) - q.at(hi);
            if ((f < 0) != (g < 0) && f != 0 && g != 0) xs.push_back(lo + (hi - lo) * f / (f - g));
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    auto reach = [&](double x, bool before) {
        double best = -INFINITY;
        for (const Reach& p : pieces)
            if (before ? (p.x0 < x && x <= p.x1) : (p.x0 <= x && x < p.x1)) best = std::max(best, p.at(x));
        return best;
    };
    std::vector<Station> out;
    auto add = [&](double x, double d) {
        if (!std::isfinite(d)) return;
        if (!out.empty() && out.back().x == x && out.back().d == d) return;
        // A station on the straight line through its neighbours adds nothing but triangles.
        if (out.size() >= 2) {
            const Station& a = out[out.size() - 2];
            const Station& b = out.back();
            if (a.x < b.x && b.x < x && std::fabs((b.d - a.d) * (x - a.x) - (d - a.d) * (b.x - a.x)) < 1e-12)
                out.pop_back();
        }
        out.push_back({x, d});
    };
    for (double x : xs) {
        add(x, reach(x, true));
        add(x, reach(x, false));
    }
    return out;
}

// The cutter as one closed mesh lofted through rings of the profile grown by each station's reach,
// in the hole frame (axis along x at y = 0, z = 0; the profile's u is z and its v is y).
Solid lofted_cutter(solid::SimplePolygon profile, const std::vector<Interval>& intervals, double vat) {
    if (profile.size() < 3) return Solid();
    if (solid::signed_area(profile) < 0) std::reverse(profile.begin(), profile.end());
    const std::size_t m = profile.size();
    // Each corner moves along the bisector of its edges' outer normals: on the round profile that
    // is the circle of the grown radius at the same angles.
    std::vector<solid::Vec2> normals(m);
    for (std::size_t i = 0; i < m; ++i) {
        const solid::Vec2& prev = profile[(i + m - 1) % m];
        const solid::Vec2& here = profile[i];
        const solid::Vec2& next = profile[(i + 1) % m];
        auto outer = [](solid::Vec2 a, solid::Vec2 b) {
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
            return solid::Vec2{dy / length, -dx / length};
        };
        const solid::Vec2 n1 = outer(prev, here), n2 = outer(here, next);
        const double nx = n1.x + n2.x, ny = n1.y + n2.y, length = std::sqrt(nx * nx + ny * ny);
        normals[i] = {nx / length, ny / length};
    }
    const std::vector<Station> stations = stations_of(reaches_of(intervals, vat));
    solid::MeshGL64 mesh;
    for (const Station& s : stations)
        for (std::size_t i = 0; i < m; ++i)
            mesh.vert_properties.insert(mesh.vert_properties.end(), {s.x, profile[i].y + s.d * normals[i].y,
                                                                     profile[i].x + s.d * normals[i].x});
    const std::size_t rings = stations.size();
    std::vector<std::uint64_t>& tri = mesh.tri_verts;
    for (std::size_t k = 0; k + 1 < rings; ++k)
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t a = k * m + i, b = k * m + (i + 1) % m, c = (k + 1) * m + (i + 1) % m, d = (k + 1) * m + i;
            tri.insert(tri.end(), {a, b, c, a, c, d});
        }
    // The two ends, fanned from their centres.
    for (std::size_t end : {std::size_t{0}, rings - 1}) {
        double cy = 0, cz = 0;
        for (std::size_t i = 0; i < m; ++i) {
            cy += mesh.vert_properties[3 * (end * m + i) + 1];
            cz += mesh.vert_properties[3 * (end * m + i) + 2];
        }
        const std::uint64_t centre = mesh.vert_properties.size() / 3;
        mesh.vert_properties.insert(mesh.vert_properties.end(), {stations[end].x, cy / m, cz / m});
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t a = end * m + i, b = end * m + (i + 1) % m;
            if (end == 0) tri.insert(tri.end(), {centre, b, a});
            else tri.insert(tri.end(), {centre, a, b});
        }
    }
    // Faces outward: the signed volume of a closed mesh is positive exactly when they do.
    double volume = 0;
    for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
        const double* p = &mesh.vert_properties[3 * tri[t]];
        const double* q = &mesh.vert_properties[3 * tri[t + 1]];
        const double* r = &mesh.vert_properties[3 * tri[t + 2]];
        volume += p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) + p[2] * (q[0] * r[1] - q[1] * r[0]);
    }
    if (volume < 0)
        for (std::size_t t = 0; t + 2 < tri.size(); t += 3) std::swap(tri[t + 1], tri[t + 2]);
    return Solid::of_mesh(std::move(mesh));
}

}  // namespace

Solid horizontal(const CrossSection& profile, double a, double b) {
    return Solid::extrude(profile, std::fabs(b - a)).translate(0, 0, -std::max(a, b)).rotate(0, -90, 0);
}

fonts::Result<Solid> bore_hole(const CrossSection& body, const Solid& base, const Parameters& parameters, double pocket_depth,
                               std::vector<std::string>& warnings, const common::CancelFlag& cancel,
                               const Context& context) {
    const Shape& shape = parameters.charm;
    const Hole& hole = shape.lo;
    const solid::SimplePolygon ring = profile_of(hole);
    double u_min = 0, u_max = 0;
    if (!ring.empty()) {
        auto [lo, hi] = std::minmax_element(ring.begin(), ring.end(),
                                            [](const solid::Vec2& a, const solid::Vec2& b) { return a.x < b.x; });
        u_min = lo->x;
        u_max = hi->x;
    }
    const double z_mid = shape.day / 2 + hole.lech_z;
    const double pocket_floor = shape.day - pocket_depth;
    const std::size_t kept = warnings.size();

    Solid candidate = base;
    for (std::size_t k = 0; k < std::size(kPlacements); ++k) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return fonts::fail(kCancelled);
        warnings.resize(kept);  // a rejected placement leaves no warning behind
        const double zc = z_mid + kPlacements[k].dz;
        const double bottom = zc + u_min, top = zc + u_max;
        if (bottom < kMinWall) warnings.push_back(kHoleNearBed);
        if (shape.day - top < kMinWall) warnings.push_back(kRoofTooThin);
        if (parameters.mode == "kham" && top + kMinPocketGap > pocket_floor) warnings.push_back(kPocketTouchesHole);

        const double y0 = hole.lech + kPlacements[k].dy;
        const std::vector<Interval> intervals = solid_intervals(body, hole.goc, y0);
        if (intervals.empty()) {
            warnings.push_back(kHoleMissesBody);
            candidate = base;
        } else {
            if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
            const Solid cutter = lofted_cutter(ring, intervals, hole.vat);
            candidate = base - cutter.translate(0, y0, zc).rotate(0, 0, hole.goc);
        }

        fonts::Result<std::vector<float>> mesh = triangles(candidate, false, cancel, context, 0);
        if (!mesh) return fonts::fail(mesh.error());
        if (mesh_closed(*mesh)) return candidate;
        if (k + 1 == std::size(kPlacements)) warnings.push_back(kMeshOpen);
    }
    return candidate;
}

}  // namespace charm
