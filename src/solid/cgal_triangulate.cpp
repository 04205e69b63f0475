// The caps of an extrusion: a constrained Delaunay triangulation of the rings with exact
// predicates, keeping the faces that lie inside an odd number of rings.
#include "solid/kernel.hpp"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <deque>
#include <limits>

namespace solid::kernel {
namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
constexpr std::uint32_t kNoCorner = std::numeric_limits<std::uint32_t>::max();

struct CornerInfo {
    std::uint32_t corner = kNoCorner;
};
struct FaceInfo {
    int nesting = -1;  // how many rings enclose the face; -1 until reached
};

using Vb = CGAL::Triangulation_vertex_base_with_info_2<CornerInfo, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;

// Floods outward from the infinite face: crossing a ring's edge adds one level.
void mark_nesting(Cdt& cdt) {
    std::deque<Cdt::Face_handle> border{cdt.infinite_face()};
    cdt.infinite_face()->info().nesting = 0;
    std::deque<Cdt::Face_handle> next_level;
    for (int level = 0; !border.empty(); ++level) {
        while (!border.empty()) {
            Cdt::Face_handle f = border.front();
            border.pop_front();
            for (int i = 0; i < 3; ++i) {
                Cdt::Face_handle n = f->neighbor(i);
                if (n->info().nesting != -1) continue;
                if (cdt.is_constrained(Cdt::Edge(f, i))) {
                    next_level.push_back(n);
                } else {
                    n->info().nesting = level;
                    border.push_back(n);
                }
            }
        }
        for (Cdt::Face_handle f : next_level)
            if (f->info().nesting == -1) {
                f->info().nesting = level + 1;
                border.push_back(f);
            }
        next_level.clear();
    }
}

}  // namespace

std::optional<std::vector<std::uint32_t>> triangulate(const Polygons& rings) {
    // All corners at once, which the triangulation sorts along a space-filling curve: inserted
    // ring by ring, points along a curve make every insertion flip its way round the whole ring.
    std::vector<std::pair<K::Point_2, CornerInfo>> corners;
    for (const SimplePolygon& ring : rings)
        for (const Vec2& p : ring) corners.push_back({K::Point_2(p.x, p.y), {static_cast<std::uint32_t>(corners.size())}});
    Cdt cdt;
    cdt.insert(corners.begin(), corners.end());
    // A corner met twice means rings that touch: their triangles would share the corner and the
    // extruded solid would pinch there.
    if (cdt.number_of_vertices() != corners.size()) return std::nullopt;
    std::vector<Cdt::Vertex_handle> handles(corners.size());
    for (Cdt::Vertex_handle v : cdt.finite_vertex_handles()) handles[v->info().corner] = v;
    std::size_t first = 0;
    for (const SimplePolygon& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i)
            cdt.insert_constraint(handles[first + i], handles[first + (i + 1) % ring.size()]);
        first += ring.size();
    }
    // Crossing edges would have added corners of their own.
    if (cdt.number_of_vertices() != corners.size()) return std::nullopt;
    mark_nesting(cdt);
    std::vector<std::uint32_t> triangles;
    triangles.reserve(3 * (corners.size() + 2 * rings.size()));
    for (Cdt::Face_handle f : cdt.finite_face_handles()) {
        if (f->info().nesting % 2 != 1) continue;
        for (int i = 0; i < 3; ++i) triangles.push_back(f->vertex(i)->info().corner);
    }
    return triangles;
}

}  // namespace solid::kernel
