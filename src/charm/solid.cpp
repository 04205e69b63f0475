// One charm: the letter, the body outline around it, the legend, the solids, the hole, the parts.
#include "charm/charm.hpp"

#include <algorithm>

namespace charm {
namespace {

using solid::CrossSection;
using solid::JoinType;
using solid::Solid;

// Every arc a charm makes has an explicit segment count, so no process-wide default is involved.
constexpr int kDiscSegments = 96;
constexpr int kOffsetSegments = 48;
constexpr double kMiterLimit = 2;
// Tolerance for thinning outlines: the letter, the body and a clipped legend.
constexpr double kSimplify = 0.005;

bool cancelled(const common::CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

CrossSection offset(const CrossSection& section, double delta) {
    return section.offset(delta, JoinType::Round, kMiterLimit, kOffsetSegments);
}

// Outer rings and holes go into one flat list, and the even-odd rule sorts them out: a point in a
// hole lies within two rings and is empty, an island inside that hole lies within three and is
// filled. The direction of the rings therefore does not matter, but two regions that overlapped
// would cancel out where they do.
CrossSection letter_of(const keycap::Glyph& glyph) {
    solid::Polygons contours;
    auto add = [&](const keycap::Ring& ring) {
        solid::SimplePolygon out;
        out.reserve(ring.size());
        for (const keycap::Point& p : ring) out.push_back({p.x, p.y});
        contours.push_back(std::move(out));
    };
    for (const keycap::Region& region : glyph.regions) {
        add(region.outer);
        for (const keycap::Ring& hole : region.holes) add(hole);
    }
    return CrossSection(contours, solid::FillRule::EvenOdd).simplify(kSimplify);
}

// An "om" body: the letter grown by its border, then closed with ever larger radii until its
// pieces join (or the radii run out), with every hole filled.
fonts::Result<CrossSection> hugging_body(const CrossSection& letter, const Shape& shape, const common::CancelFlag& cancel,
                                         std::vector<std::string>& warnings) {
    const CrossSection grown = offset(letter, shape.le);
    if (cancelled(cancel)) return fonts::fail(kCancelled);
    // At most nine radii are tried: with han 0.8 they run 0.8, 1.3 and so on to 4.8. The step of
    // 0.5 is exact in binary, so k reaches 4 exactly.
    for (double k = 0;; k += 0.5) {
        const double r = shape.han + k;
        // Growing by r and shrinking back bridges gaps narrower than about 2r, 1.6 for a radius of
        // 0.8. Each try starts again from the grown letter, so the closings do not add up.
        const CrossSection closed = r > 0.01 ? offset(offset(grown, r), -r) : grown;
        solid::Polygons outer;
        // Holes come out as rings of negative area; dropping them fills the counters and leaves
        // one contour per separate piece, which the count below relies on.
        for (solid::SimplePolygon& ring : closed.to_polygons())
            if (solid::signed_area(ring) > 0) outer.push_back(std::move(ring));
        const CrossSection filled(outer, solid::FillRule::Positive);
        const bool apart = filled.num_contour() >= 2;
        if (k >= 4 || !apart) {
            if (apart) warnings.push_back(kPiecesApart);
            return filled;
        }
        if (cancelled(cancel)) return fonts::fail(kCancelled);
    }
}

fonts::Result<CrossSection> body_of(const CrossSection& letter, const Parameters& p, const common::CancelFlag& cancel,
                                    std::vector<std::string>& warnings) {
    const Shape& shape = p.charm;
    const double half = (p.size + 6) / 2;
    if (shape.dang == "tron") return CrossSection::circle(half, kDiscSegments);
    if (shape.dang == "vuong") {
        // The corner radius stays 0.1 short of half the width, so the square that is grown keeps a
        // side of at least 0.2. Size 14 and radius 2 give a square of 16 grown by 2, 20 across;
        // size 3 and radius 20 give b = 4.4 and a square of 0.2.
        const double b = std::min(half - 0.1, std::max(shape.bo_goc, 0.0));
        return offset(CrossSection::square(2 * (half - b), 2 * (half - b), true), b);
    }
    return hugging_body(letter, shape, cancel, warnings);
}

}  // namespace

std::optional<std::string> check_context(const common::CancelFlag& cancel, const Context& context) {
    if (cancelled(cancel) || (context && context->cancelled())) return std::string(kCancelled);
    return std::nullopt;
}

// Flattens a solid to nine floats per triangle, the layout mesh_closed reads. The top matters only
// when turning over: with a top of 8, z = 8 lands on 0 and z = 0 on 8. An empty solid without an
// error gives an empty list, not a failure.
fonts::Result<std::vector<float>> triangles(const Solid& solid, bool turn_over, const common::CancelFlag& cancel,
                                            const Context& context, double top) {
    if (cancelled(cancel)) return fonts::fail(kCancelled);
    const Solid bound = solid.with_context(context);
    // An evaluation that the job's cancel stopped is a cancelled job, not a failed solid: the
    // page tells the two apart by the message.
    const solid::Status status = bound.status();
    if (status == solid::Status::Cancelled) return fonts::fail(kCancelled);
    if (status != solid::Status::NoError) return fonts::fail(kSolidFailed + solid::describe(status));
    if (cancelled(cancel)) return fonts::fail(kCancelled);
    const solid::MeshGL64 mesh = bound.mesh();
    // The index list holds three entries per triangle, hence the factor.
    if (mesh.tri_verts.size() > 3 * kMaxTriangles) return fonts::fail(kTooManyTriangles);
    std::vector<float> out;
    out.reserve(3 * mesh.tri_verts.size());
    for (std::uint64_t corner : mesh.tri_verts) {
        const double* v = &mesh.vert_properties[corner * mesh.num_prop];
        if (turn_over) {
            // A half turn about the x axis that lays the plane z = top on the bed; the winding stays.
            out.insert(out.end(), {static_cast<float>(v[0]), static_cast<float>(-v[1]), static_cast<float>(top - v[2])});
        } else {
            out.insert(out.end(), {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
        }
    }
    return out;
}

// Works in the upright frame, bed at z = 0 and legend face at z = day, and turns over only while
// writing triangles. Any failure drops the warnings gathered so far along with the result.
fonts::Result<Charm> charm(const keycap::Glyph& glyph, const Input& input, const common::CancelFlag& cancel,
                           const Context& context) {
    const Parameters& p = input.parameters;
    const Shape& shape = p.charm;
    Charm out;

    const CrossSection letter = letter_of(glyph);
    if (letter.is_empty()) return fonts::fail(kNoLetter);

    fonts::Result<CrossSection> outline = body_of(letter, p, cancel, out.warnings);
    if (!outline) return fonts::fail(outline.error());
    // The extrusion and bore_hole share this simplified outline, so the hole's mouths are placed
    // on the walls that are really built.
    const CrossSection body = outline->simplify(kSimplify);

    CrossSection legend = letter;
    // An "om" body grows out of the letter itself; a disc or square may be too small for it, so
    // the legend is clipped. Losing more than half a percent of the area raises the warning.
    if (shape.dang != "om") {
        legend = (letter ^ body).simplify(kSimplify);
        if (legend.area() < 0.995 * letter.area()) out.warnings.push_back(kLegendOverflows);
    }

    Solid base = Solid::extrude(body, shape.day);
    Solid legend_solid;
    // Leaves at least 0.4 of body under an inlay: height 10 in a body of 8 gives 7.6. A raised
    // legend uses the full height instead.
    const double depth = std::min(p.height, shape.day - 0.4);
    if (p.mode == "kham") {
        legend_solid = Solid::extrude(legend, depth).translate(0, 0, shape.day - depth);
        // The pocket's cutter rises 1 above the legend face, so the cut does not end on a face
        // coplanar with the top; the inlay itself ends flush.
        base = base - Solid::extrude(legend, depth + 1).translate(0, 0, shape.day - depth);
    } else {
        legend_solid = Solid::extrude(legend, p.height).translate(0, 0, shape.day);
    }

    // Only the body is bored. An inlay that comes too close to the hole is left uncut, and
    // bore_hole adds a warning.
    if (shape.lo.d > 0) {
        fonts::Result<Solid> bored = bore_hole(body, base, p, depth, out.warnings, cancel, context);
        if (!bored) return fonts::fail(bored.error());
        base = *bored;
    }

    // Both parts turn with the same top, so the inlay stays in its pocket.
    const bool turn_over = p.mode == "kham" && shape.up_mat;
    fonts::Result<std::vector<float>> body_triangles = triangles(base, turn_over, cancel, context, shape.day);
    if (!body_triangles) return fonts::fail(body_triangles.error());
    fonts::Result<std::vector<float>> legend_triangles = triangles(legend_solid, turn_over, cancel, context, shape.day);
    if (!legend_triangles) return fonts::fail(legend_triangles.error());
    // A part without triangles is left out; the build fails only when both are empty.
    if (!body_triangles->empty()) out.parts.push_back({"Thân " + glyph.name, p.base_color, std::move(*body_triangles)});
    if (!legend_triangles->empty())
        out.parts.push_back({"Chữ " + glyph.name, p.text_color, std::move(*legend_triangles)});
    if (out.parts.empty()) return fonts::fail(kNoGeometry);
    return out;
}

}  // namespace charm
