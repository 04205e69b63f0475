#pragma once
// The exact-geometry operations behind the solids, in the only files that include CGAL.
#include "solid/cross_section.hpp"
#include "solid/execution_context.hpp"
#include "solid/mesh.hpp"
#include "solid/solid.hpp"
#include "solid/status.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace solid::kernel {

struct Outcome {
    Status status = Status::NoError;
    MeshGL64 mesh;  // positions only
};

// A boolean of two closed, outward-facing meshes by corefinement. The context is polled while
// intersections are found and faces are split.
Outcome boolean(const MeshGL64& a, const MeshGL64& b, OpType op, const ExecutionContext* context);

// The convex hull of points (x, y, z after one another); empty when they span no volume.
Outcome hull(const std::vector<double>& points);

// Triangles covering the region of non-crossing rings, as index triples into the rings' corners
// numbered one ring after another, counter-clockwise; none when the rings cross or touch.
std::optional<std::vector<std::uint32_t>> triangulate(const Polygons& rings);

}  // namespace solid::kernel
