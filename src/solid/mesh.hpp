#pragma once
// A triangle mesh as the solids hand it out: shared corners with 64-bit coordinates and three
// corner indices per triangle, counter-clockwise seen from outside.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace solid {

struct MeshGL64 {
    std::size_t num_prop = 3;                 // properties per vertex; x, y, z come first
    std::vector<double> vert_properties;      // num_prop values per vertex
    std::vector<std::uint64_t> tri_verts;     // three vertex indices per triangle

    std::size_t num_vert() const { return num_prop ? vert_properties.size() / num_prop : 0; }
    std::size_t num_tri() const { return tri_verts.size() / 3; }
};

}  // namespace solid
