// Booleans by corefinement and convex hulls on CGAL. Boolean operands and results keep exact
// coordinates (CGAL's lazy exact kernel), so every intersection point is exact and a chain of
// operations is rounded only once, when its mesh is asked for.
#include "solid/kernel.hpp"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/convex_hull_3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace solid::kernel {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = K::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;

struct ExactMesh {
    Mesh mesh;
};

namespace {

using HullKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using HullMesh = CGAL::Surface_mesh<HullKernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

struct Cancelled {};

// Slivers, in the terms of the clean-up: a cap has an angle over 179 degrees, a needle a longest
// edge a thousand times its shortest; either is mended only within this many millimetres.
constexpr double kCapCosine = -0.98480775301221;  // cos 170 degrees
constexpr double kNeedleRatio = 100;
constexpr double kSliver = 0.02;
constexpr double kShortEdge = 1e-4;
constexpr double kThinRatio = 50;

// Input corners go onto a grid of 2^-27 mm, finer than Clipper's 1e-8 mm. The exact arithmetic
// behind the predicates then works on numbers of a few dozen bits instead of whole double
// mantissas at unrelated exponents, which makes a boolean about twice as fast.
double snap(double v) {
    constexpr double kGrid = 134217728.0;  // 2^27
    return std::nearbyint(v * kGrid) / kGrid;
}

// Polls the context at every progress step of the corefinement; throwing is the only way to
// leave it early, and the meshes it leaves half-built are private copies.
struct CancelVisitor : PMP::Corefinement::Default_visitor<Mesh> {
    const ExecutionContext* context = nullptr;
    void check() const {
        if (context && context->cancelled()) throw Cancelled{};
    }
    void progress_filtering_intersections(double) const { check(); }
    void start_handling_edge_face_intersections(std::size_t) const { check(); }
    void edge_face_intersections_step() const { check(); }
    void intersection_of_coplanar_faces_step() const { check(); }
    void start_triangulating_faces(std::size_t) const { check(); }
    void triangulating_faces_step() const { check(); }
    void start_building_output() const { check(); }
};

// The mesh built over the given corners; false when its faces do not form a closed surface or
// one of them has collinear corners.
bool build(const MeshGL64& in, bool snapped, Mesh& out) {
    out.clear();
    const std::size_t n = in.num_vert();
    out.reserve(static_cast<Mesh::size_type>(n), static_cast<Mesh::size_type>(3 * in.num_tri() / 2),
                static_cast<Mesh::size_type>(in.num_tri()));
    std::vector<Point> corners;
    corners.reserve(n);
    for (std::size_t v = 0; v < n; ++v) {
        const double* p = &in.vert_properties[v * in.num_prop];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
        corners.emplace_back(snapped ? snap(p[0]) : p[0], snapped ? snap(p[1]) : p[1], snapped ? snap(p[2]) : p[2]);
        out.add_vertex(corners.back());
    }
    for (std::size_t t = 0; t + 2 < in.tri_verts.size(); t += 3) {
        const std::uint64_t a = in.tri_verts[t], b = in.tri_verts[t + 1], c = in.tri_verts[t + 2];
        if (a >= n || b >= n || c >= n) return false;
        if (CGAL::collinear(corners[a], corners[b], corners[c])) return false;
        if (out.add_face(Mesh::Vertex_index(static_cast<Mesh::size_type>(a)), Mesh::Vertex_index(static_cast<Mesh::size_type>(b)),
                         Mesh::Vertex_index(static_cast<Mesh::size_type>(c))) == Mesh::null_face())
            return false;
    }
    return CGAL::is_closed(out);
}

template <typename AnyMesh>
MeshGL64 doubles(const AnyMesh& mesh) {
    MeshGL64 out;
    // Surface_mesh numbers live elements from 0 only after garbage collection; map to be safe.
    std::vector<std::uint64_t> number(mesh.num_vertices(), 0);
    out.vert_properties.reserve(3 * mesh.number_of_vertices());
    std::uint64_t next = 0;
    for (auto v : mesh.vertices()) {
        const auto& p = mesh.point(v);
        out.vert_properties.insert(out.vert_properties.end(), {CGAL::to_double(p.x()), CGAL::to_double(p.y()),
                                                               CGAL::to_double(p.z())});
        number[v.idx()] = next++;
    }
    out.tri_verts.reserve(3 * mesh.number_of_faces());
    std::vector<std::uint64_t> corners;
    for (auto f : mesh.faces()) {
        // Every face of a corefined or hulled triangle mesh is a triangle; a larger one is fanned.
        corners.clear();
        for (auto v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) corners.push_back(number[v.idx()]);
        for (std::size_t i = 1; i + 1 < corners.size(); ++i)
            out.tri_verts.insert(out.tri_verts.end(), {corners[0], corners[i], corners[i + 1]});
    }
    return out;
}

// Collapses every edge shorter than kShortEdge whose collapse keeps the surface a manifold. A
// cluster of corners closer than that (the ends of several cuts meeting near one point) is what
// the needle and cap repair leaves alone: its triangles are tiny but not thin.
void collapse_short_edges(HullMesh& mesh) {
    const double limit = kShortEdge * kShortEdge;
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<HullMesh::Edge_index> short_edges;
        for (auto e : mesh.edges()) {
            const auto h = mesh.halfedge(e);
            if (CGAL::squared_distance(mesh.point(mesh.source(h)), mesh.point(mesh.target(h))) < limit) short_edges.push_back(e);
        }
        for (auto e : short_edges) {
            if (mesh.is_removed(e)) continue;
            const auto h = mesh.halfedge(e);
            if (CGAL::squared_distance(mesh.point(mesh.source(h)), mesh.point(mesh.target(h))) >= limit) continue;
            if (!CGAL::Euler::does_satisfy_link_condition(e, mesh)) continue;
            CGAL::Euler::collapse_edge(e, mesh);
            changed = true;
        }
    }
}

// Collapses the shortest edge of every triangle still thinner than kThinRatio (longest side over
// height) when that edge is shorter than kSliver: what the needle and cap repair declined, for
// instance a cap whose flip would make an edge that already exists.
void collapse_thin_triangles(HullMesh& mesh) {
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<HullMesh::Halfedge_index> shortest;
        for (auto f : mesh.faces()) {
            auto h = mesh.halfedge(f);
            const auto& a = mesh.point(mesh.source(h));
            const auto& b = mesh.point(mesh.target(h));
            const auto& c = mesh.point(mesh.target(mesh.next(h)));
            const double ab = CGAL::squared_distance(a, b), bc = CGAL::squared_distance(b, c), ca = CGAL::squared_distance(c, a);
            const double longest = std::max({ab, bc, ca});
            const double twice_area = std::sqrt(CGAL::cross_product(b - a, c - a).squared_length());
            // height = 2 area / longest side; thin when longest / height > kThinRatio
            if (twice_area * kThinRatio >= longest) continue;
            const double least = std::min({ab, bc, ca});
            if (least >= kSliver * kSliver) continue;
            shortest.push_back(least == ab ? h : least == bc ? mesh.next(h) : mesh.prev(h));
        }
        for (auto h : shortest) {
            const auto e = mesh.edge(h);
            if (mesh.is_removed(e) || !CGAL::Euler::does_satisfy_link_condition(e, mesh)) continue;
            CGAL::Euler::collapse_edge(e, mesh);
            changed = true;
        }
    }
}

// The hull in a form that depends on its corners alone. CGAL's hull walks its faces in the order
// of their addresses, so a facet with more than three corners in one plane (the end of a funnel's
// slab) comes out triangulated one way or another from one run to the next, and every boolean
// after it with it. Here the corners are numbered in coordinate order, each plane's facet is
// triangulated again from its lowest-numbered corner, and the triangles are sorted.
MeshGL64 canonical(const HullMesh& mesh) {
    std::vector<HullMesh::Vertex_index> order(mesh.vertices().begin(), mesh.vertices().end());
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return mesh.point(a) < mesh.point(b); });
    std::vector<std::uint64_t> number(mesh.num_vertices(), 0);
    MeshGL64 out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        number[order[i].idx()] = i;
        const auto& p = mesh.point(order[i]);
        out.vert_properties.insert(out.vert_properties.end(), {p.x(), p.y(), p.z()});
    }
    // Faces in one plane joined across their shared edges; on a convex hull they form one facet.
    std::vector<std::size_t> group(mesh.num_faces());
    for (std::size_t i = 0; i < group.size(); ++i) group[i] = i;
    auto root = [&](std::size_t f) {
        while (group[f] != f) f = group[f] = group[group[f]];
        return f;
    };
    for (auto e : mesh.edges()) {
        const auto h = mesh.halfedge(e), o = mesh.opposite(h);
        const auto f = mesh.face(h), g = mesh.face(o);
        if (f == HullMesh::null_face() || g == HullMesh::null_face()) continue;
        if (CGAL::coplanar(mesh.point(mesh.source(h)), mesh.point(mesh.target(h)), mesh.point(mesh.target(mesh.next(h))),
                           mesh.point(mesh.target(mesh.next(o)))))
            group[root(f.idx())] = root(g.idx());
    }
    // Each facet's boundary, from its lowest-numbered corner, counter-clockwise seen from outside.
    std::vector<std::vector<HullMesh::Halfedge_index>> boundary(mesh.num_faces());
    for (auto f : mesh.faces())
        for (auto h : CGAL::halfedges_around_face(mesh.halfedge(f), mesh)) {
            const auto g = mesh.face(mesh.opposite(h));
            if (g == HullMesh::null_face() || root(g.idx()) != root(f.idx())) boundary[root(f.idx())].push_back(h);
        }
    std::vector<std::array<std::uint64_t, 3>> triangles;
    for (const auto& edges : boundary) {
        if (edges.empty()) continue;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> next_of;
        for (auto h : edges) next_of.push_back({number[mesh.source(h).idx()], number[mesh.target(h).idx()]});
        std::sort(next_of.begin(), next_of.end());
        std::vector<std::uint64_t> ring{next_of.front().first};
        for (std::size_t k = 0; k + 1 < next_of.size(); ++k) {
            auto it = std::lower_bound(next_of.begin(), next_of.end(), std::pair<std::uint64_t, std::uint64_t>{ring.back(), 0});
            if (it == next_of.end() || it->first != ring.back()) break;
            ring.push_back(it->second);
        }
        auto point = [&](std::uint64_t v) { return mesh.point(order[v]); };
        // Ears are cut at true corners only, so corners on a straight side never make a flat triangle.
        while (ring.size() > 3) {
            std::size_t n = ring.size(), i = 0;
            while (i < n && CGAL::collinear(point(ring[(i + n - 1) % n]), point(ring[i]), point(ring[(i + 1) % n]))) ++i;
            if (i == n) break;
            triangles.push_back({ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n]});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (ring.size() == 3) triangles.push_back({ring[0], ring[1], ring[2]});
    }
    for (auto& t : triangles) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    std::sort(triangles.begin(), triangles.end());
    for (const auto& t : triangles) out.tri_verts.insert(out.tri_verts.end(), t.begin(), t.end());
    return out;
}

// The corefinement's result numbered by its corners alone. Its faces and corners come out in an
// order that follows the addresses of its working boxes, which differ from one run to the next;
// the clean-up and every later boolean follow that order, so a build renumbers: corners in
// coordinate order, faces from their lowest-numbered corner, sorted.
void renumber(Mesh& mesh) {
    std::vector<Mesh::Vertex_index> order(mesh.vertices().begin(), mesh.vertices().end());
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return mesh.point(a) < mesh.point(b); });
    std::vector<std::uint32_t> number(mesh.num_vertices(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) number[order[i].idx()] = static_cast<std::uint32_t>(i);
    std::vector<std::vector<std::uint32_t>> faces;
    faces.reserve(mesh.number_of_faces());
    for (auto f : mesh.faces()) {
        std::vector<std::uint32_t> corners;
        for (auto v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) corners.push_back(number[v.idx()]);
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        faces.push_back(std::move(corners));
    }
    std::sort(faces.begin(), faces.end());
    Mesh out;
    out.reserve(static_cast<Mesh::size_type>(order.size()), mesh.number_of_edges(), static_cast<Mesh::size_type>(faces.size()));
    for (auto v : order) out.add_vertex(mesh.point(v));
    std::vector<Mesh::Vertex_index> corners;
    for (const auto& face : faces) {
        corners.clear();
        for (std::uint32_t v : face) corners.push_back(Mesh::Vertex_index(v));
        out.add_face(corners);
    }
    mesh = std::move(out);
}

}  // namespace

Exact exact(const MeshGL64& mesh) {
    auto out = std::make_shared<ExactMesh>();
    // Snapping can, in principle, lay the corners of a sliver on one line; such a mesh keeps
    // its own coordinates.
    if (build(mesh, true, out->mesh) || build(mesh, false, out->mesh)) return out;
    return nullptr;
}

MeshGL64 rounded(const Exact& mesh) {
    if (!mesh) return {};
    // Corefinement leaves slivers where a cut passes close to a corner: triangles a few
    // nanometres across, or with a corner almost on the opposite side. Rounded to 32-bit floats
    // their corners may coincide and their normals point anywhere, so slicers and checkers would
    // repair them. Edges shorter than a ten-thousandth of a millimetre are collapsed, then the
    // short edges of needles and caps are mended, moving nothing by more than the tolerance.
    HullMesh plain;
    plain.reserve(mesh->mesh.number_of_vertices(), mesh->mesh.number_of_edges(), mesh->mesh.number_of_faces());
    std::vector<HullMesh::Vertex_index> number(mesh->mesh.num_vertices());
    for (auto v : mesh->mesh.vertices()) {
        const Point& p = mesh->mesh.point(v);
        number[v.idx()] = plain.add_vertex({CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
    }
    std::vector<HullMesh::Vertex_index> corners;
    for (auto f : mesh->mesh.faces()) {
        corners.clear();
        for (auto v : CGAL::vertices_around_face(mesh->mesh.halfedge(f), mesh->mesh)) corners.push_back(number[v.idx()]);
        plain.add_face(corners);
    }
    collapse_short_edges(plain);
    // Mending one sliver can leave a neighbour thin; two rounds settle what one does not.
    for (int round = 0; round < 2; ++round) {
        PMP::experimental::remove_almost_degenerate_faces(plain, kCapCosine, kNeedleRatio, kSliver,
                                                          PMP::parameters::flip_triangle_height_threshold(kSliver));
        collapse_thin_triangles(plain);
    }
    plain.collect_garbage();
    return doubles(plain);
}

Exact side_by_side(const Exact& a, const Exact& b) {
    auto out = std::make_shared<ExactMesh>(*a);
    out->mesh.join(b->mesh);
    return out;
}

Outcome boolean(const Exact& a, const Exact& b, OpType op, const ExecutionContext* context) {
    if (!a || !b) return {Status::NotManifold, nullptr};
    // The corefinement splits the faces of both operands in place: it works on copies.
    Mesh first = a->mesh, second = b->mesh;
    auto result = std::make_shared<ExactMesh>();
    CancelVisitor visitor;
    visitor.context = context;
    try {
        bool ok = false;
        const auto options = PMP::parameters::visitor(visitor);
        switch (op) {
            case OpType::Add: ok = PMP::corefine_and_compute_union(first, second, result->mesh, options); break;
            case OpType::Subtract: ok = PMP::corefine_and_compute_difference(first, second, result->mesh, options); break;
            case OpType::Intersect:
                ok = PMP::corefine_and_compute_intersection(first, second, result->mesh, options);
                break;
        }
        if (!ok) return {Status::NotManifold, nullptr};
    } catch (const Cancelled&) {
        return {Status::Cancelled, nullptr};
    } catch (const std::exception&) {
        // CGAL reports inputs it cannot corefine (self-intersections, degenerate faces) by throwing.
        return {Status::NotManifold, nullptr};
    }
    if (result->mesh.has_garbage()) result->mesh.collect_garbage();
    renumber(result->mesh);
    return {Status::NoError, std::move(result)};
}

Status hull(const std::vector<double>& points, MeshGL64& out) {
    out = {};
    std::vector<HullKernel::Point_3> cloud;
    cloud.reserve(points.size() / 3);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        cloud.emplace_back(snap(points[i]), snap(points[i + 1]), snap(points[i + 2]));
    if (cloud.size() < 4) return Status::NoError;
    HullMesh mesh;
    try {
        CGAL::convex_hull_3(cloud.begin(), cloud.end(), mesh);
    } catch (const std::exception&) {
        return Status::InvalidConstruction;
    }
    // Points in one plane have a flat hull, which bounds no volume.
    if (mesh.number_of_faces() < 4 || !CGAL::is_closed(mesh)) return Status::NoError;
    out = canonical(mesh);
    return Status::NoError;
}

}  // namespace solid::kernel
