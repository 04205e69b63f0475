#pragma once
// Ear-clipping triangulation of a polygon with holes (the "earcut" algorithm: holes are bridged
// into the outer ring, ears are clipped in z-order when the polygon is large, and what is left is
// cured of small self-intersections or split in two).
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace common {

// `coords` holds x0, y0, x1, y1, ...: the outer ring, then every hole; `hole_starts` holds the
// point index at which each hole begins, in increasing order. Rings may run either way.
// Answers point-index triples, three per triangle, each counter-clockwise or clockwise as the
// algorithm found it; an empty list when nothing can be cut (fewer than three usable points).
// None when the input is unusable: an odd number of coordinates, a coordinate that is not finite,
// hole starts out of order or beyond the points, or more points than an index can hold; none as
// well when `stop` turned true while it worked, or when the polygon is so tangled that the work
// would run past a fixed budget (a plain ring of any size a caller takes stays well inside it).
std::optional<std::vector<std::uint32_t>> earcut(std::span<const double> coords,
                                                 std::span<const std::uint32_t> hole_starts,
                                                 const std::atomic<bool>* stop = nullptr);

// The same triangles, except that the algorithm's clean-up drops points that lie on a straight
// edge (three in a row, often where a hole's bridge runs along an edge); a face built from those
// triangles would meet a neighbouring face that keeps the point in a T-junction, and a mesh made
// of both would not be closed. Here each such point is put back by cutting the triangle on that
// edge in two, so every point of every ring is a corner of the triangulation.
std::optional<std::vector<std::uint32_t>> earcut_keeping_edge_points(std::span<const double> coords,
                                                                     std::span<const std::uint32_t> hole_starts,
                                                                     const std::atomic<bool>* stop = nullptr);

}  // namespace common
