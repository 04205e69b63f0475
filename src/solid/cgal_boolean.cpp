// Booleans by corefinement and convex hulls on CGAL. The corefinement finds its intersection
// points with exact arithmetic and rounds them to doubles only when it writes the result, so the
// result's topology is always sound.
#include "solid/kernel.hpp"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/convex_hull_3.h>

#include <cmath>
#include <exception>

namespace solid::kernel {
namespace {

// Booleans on points with exact constructions: the corefinement then keeps its intersection
// points as they are instead of converting each to and from its own exact kernel, which is a
// little faster. Hulls only select input points and need nothing but exact predicates.
using K = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = K::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
using HullKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using HullMesh = CGAL::Surface_mesh<HullKernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

struct Cancelled {};

// Corners go onto a grid of 2^-27 mm (below Clipper's 1e-8 mm) before corefinement. The exact
// arithmetic behind the predicates then works on numbers of a few dozen bits instead of whole
// double mantissas at unrelated exponents, which makes the boolean about twice as fast.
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

bool to_cgal(const MeshGL64& in, Mesh& out) {
    const std::size_t n = in.num_vert();
    out.reserve(static_cast<Mesh::size_type>(n), static_cast<Mesh::size_type>(3 * in.num_tri() / 2),
                static_cast<Mesh::size_type>(in.num_tri()));
    for (std::size_t v = 0; v < n; ++v) {
        const double* p = &in.vert_properties[v * in.num_prop];
        out.add_vertex(Point(snap(p[0]), snap(p[1]), snap(p[2])));
    }
    for (std::size_t t = 0; t + 2 < in.tri_verts.size(); t += 3) {
        if (in.tri_verts[t] >= n || in.tri_verts[t + 1] >= n || in.tri_verts[t + 2] >= n) return false;
        const Mesh::Vertex_index a(static_cast<Mesh::size_type>(in.tri_verts[t]));
        const Mesh::Vertex_index b(static_cast<Mesh::size_type>(in.tri_verts[t + 1]));
        const Mesh::Vertex_index c(static_cast<Mesh::size_type>(in.tri_verts[t + 2]));
        if (out.add_face(a, b, c) == Mesh::null_face()) return false;
    }
    return CGAL::is_closed(out);
}

template <typename AnyMesh>
MeshGL64 from_cgal(AnyMesh& mesh) {
    if (mesh.has_garbage()) mesh.collect_garbage();
    MeshGL64 out;
    out.vert_properties.reserve(3 * mesh.number_of_vertices());
    for (auto v : mesh.vertices()) {
        const auto& p = mesh.point(v);
        out.vert_properties.insert(out.vert_properties.end(), {CGAL::to_double(p.x()), CGAL::to_double(p.y()),
                                                               CGAL::to_double(p.z())});
    }
    out.tri_verts.reserve(3 * mesh.number_of_faces());
    for (auto f : mesh.faces()) {
        // Every face of a corefined or hulled triangle mesh is a triangle; a larger one is fanned.
        std::vector<std::uint64_t> corners;
        for (auto v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) corners.push_back(v.idx());
        for (std::size_t i = 1; i + 1 < corners.size(); ++i)
            out.tri_verts.insert(out.tri_verts.end(), {corners[0], corners[i], corners[i + 1]});
    }
    return out;
}

}  // namespace

Outcome boolean(const MeshGL64& a, const MeshGL64& b, OpType op, const ExecutionContext* context) {
    Mesh first, second, result;
    if (!to_cgal(a, first) || !to_cgal(b, second)) return {Status::NotManifold, {}};
    CancelVisitor visitor;
    visitor.context = context;
    try {
        bool ok = false;
        const auto options = PMP::parameters::visitor(visitor);
        switch (op) {
            case OpType::Add: ok = PMP::corefine_and_compute_union(first, second, result, options); break;
            case OpType::Subtract: ok = PMP::corefine_and_compute_difference(first, second, result, options); break;
            case OpType::Intersect: ok = PMP::corefine_and_compute_intersection(first, second, result, options); break;
        }
        if (!ok) return {Status::NotManifold, {}};
    } catch (const Cancelled&) {
        return {Status::Cancelled, {}};
    } catch (const std::exception&) {
        // CGAL reports inputs it cannot corefine (self-intersections, degenerate faces) by throwing.
        return {Status::NotManifold, {}};
    }
    return {Status::NoError, from_cgal(result)};
}

Outcome hull(const std::vector<double>& points) {
    std::vector<HullKernel::Point_3> cloud;
    cloud.reserve(points.size() / 3);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        cloud.emplace_back(snap(points[i]), snap(points[i + 1]), snap(points[i + 2]));
    if (cloud.size() < 4) return {};
    HullMesh mesh;
    try {
        CGAL::convex_hull_3(cloud.begin(), cloud.end(), mesh);
    } catch (const std::exception&) {
        return {Status::InvalidConstruction, {}};
    }
    // Points in one plane have a flat hull, which bounds no volume.
    if (mesh.number_of_faces() < 4 || !CGAL::is_closed(mesh)) return {};
    return {Status::NoError, from_cgal(mesh)};
}

}  // namespace solid::kernel
