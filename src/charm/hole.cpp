// The hanging hole: a straight tunnel across the body, parallel to the bed, with funnel-shaped
// mouths, placed again a few hundredths of a millimetre away when the result is not closed.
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

// A funnel: the hull of a wide slab at the mouth and a narrow one at depth.
fonts::Result<Solid> chamfer(const Solid& wide, const Solid& narrow, const common::CancelFlag& cancel, const Context& context) {
    const Solid funnel = (wide + narrow).hull().with_context(context);
    const solid::Status status = funnel.status();
    if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
    if (status == solid::Status::Cancelled) return fonts::fail(kCancelled);
    if (status != solid::Status::NoError) return fonts::fail(kChamferFailed + solid::describe(status));
    return funnel;
}

// The tunnel and the chamfers of every interval, in the hole frame (axis along x at y = 0, z = 0).
fonts::Result<Solid> cutter_of(const CrossSection& profile, const std::vector<Interval>& intervals, double vat,
                               const common::CancelFlag& cancel, const Context& context) {
    std::vector<Solid> pieces{horizontal(profile, intervals.front().entry - kSpare, intervals.back().exit + kSpare)};
    if (vat > kNoChamfer) {
        const CrossSection wide = profile.offset(vat, solid::JoinType::Round, 2, kHoleSegments);
        const CrossSection narrow = profile.offset(-kNarrowing, solid::JoinType::Round, 2, kHoleSegments);
        for (const Interval& span : intervals) {
            const double a = span.entry, b = span.exit;
            if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
            // A short interval gets a shallower, steeper funnel with the same mouth.
            const double c = std::min(vat, (b - a) / 3);
            if (c < kMinChamfer) continue;
            const double e = c + 0.01;
            if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
            const Solid entry_wide = horizontal(wide, a - kMouthOut, a + kMouthIn);
            const Solid entry_narrow = horizontal(narrow, a + c, a + e);
            if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
            fonts::Result<Solid> entry = chamfer(entry_wide, entry_narrow, cancel, context);
            if (!entry) return entry;
            pieces.push_back(*entry);
            if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
            const Solid exit_wide = horizontal(wide, b + kMouthOut, b - kMouthIn);
            const Solid exit_narrow = horizontal(narrow, b - c, b - e);
            if (auto stop = check_context(cancel, context)) return fonts::fail(*stop);
            fonts::Result<Solid> exit = chamfer(exit_wide, exit_narrow, cancel, context);
            if (!exit) return exit;
            pieces.push_back(*exit);
        }
    }
    return Solid::batch_boolean(pieces, solid::OpType::Add);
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
    const CrossSection profile(solid::Polygons{ring}, solid::FillRule::Positive);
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
            fonts::Result<Solid> cutter = cutter_of(profile, intervals, hole.vat, cancel, context);
            if (!cutter) return cutter;
            candidate = base - cutter->translate(0, y0, zc).rotate(0, 0, hole.goc);
        }

        fonts::Result<std::vector<float>> mesh = triangles(candidate, false, cancel, context, 0);
        if (!mesh) return fonts::fail(mesh.error());
        if (mesh_closed(*mesh)) return candidate;
        if (k + 1 == std::size(kPlacements)) warnings.push_back(kMeshOpen);
    }
    return candidate;
}

}  // namespace charm
