#pragma once
// The exact-geometry operations behind the solids, in the only files that include CGAL.
#include "solid/cross_section.hpp"
#include "solid/execution_context.hpp"
#include "solid/mesh.hpp"
#include "solid/solid.hpp"
#include "solid/status.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace solid::kernel {

// A closed triangle mesh with exact coordinates. Booleans hand these to one another, so a chain
// of booleans is never rounded in between: rounding a result can leave slivers that cross, and
// a corefinement given crossing faces may never finish.
struct ExactMesh;
using Exact = std::shared_ptr<const ExactMesh>;

// The mesh with its corners on a grid of 2^-27 mm; none when it is not a closed, consistently
// oriented surface.
Exact exact(const MeshGL64& mesh);
// Corners rounded to doubles.
MeshGL64 rounded(const Exact& mesh);
// Two meshes as one, for solids that lie apart.
Exact side_by_side(const Exact& a, const Exact& b);

struct Outcome {
    Status status = Status::NoError;
    Exact mesh;
};

// A boolean of two closed, outward-facing meshes by corefinement. The context is polled while
// intersections are found and faces are split.
Outcome boolean(const Exact& a, const Exact& b, OpType op, const ExecutionContext* context);

// The convex hull of points (x, y, z after one another); an empty mesh when they span no volume.
Status hull(const std::vector<double>& points, MeshGL64& out);

// Triangles covering the region of non-crossing rings, as index triples into the rings' corners
// numbered one ring after another, counter-clockwise; none when the rings cross or touch.
std::optional<std::vector<std::uint32_t>> triangulate(const Polygons& rings);

}  // namespace solid::kernel
