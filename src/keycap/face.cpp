/*
 * Flattens the rings into one coordinate list, has it triangulated, and lifts the resulting
 * triangles to height z. Output is written only after triangulation has succeeded, which keeps a
 * failed face out of the mesh.
 */
#include "keycap/face.hpp"

#include "common/earcut.hpp"
#include "keycap/output.hpp"

namespace keycap {
namespace {

void add_ring(std::vector<double>& coords, const Ring& ring) {
    std::size_t n = ring.size();
    if (n >= 2 && ring.front() == ring.back()) --n;  // a closed ring's repeated start
    for (std::size_t i = 0; i < n; ++i) coords.insert(coords.end(), {ring[i].x, ring[i].y});
}

}  // namespace

std::optional<std::string> cap(Triangles& out, const Ring& outer, std::span<const Ring> holes, double z, bool up,
                               const std::atomic<bool>* stop) {
    std::vector<double> coords;
    std::vector<std::uint32_t> starts;
    add_ring(coords, outer);
    for (const Ring& hole : holes) {
        // Holes are marked by point index, not by coordinate index: after an outer ring of 4
        // points, coords holds 8 numbers and the first hole starts at 4.
        starts.push_back(static_cast<std::uint32_t>(coords.size() / 2));
        add_ring(coords, hole);
    }
    const auto triangles = common::earcut_keeping_edge_points(coords, starts, stop);
    if (!triangles) return stop && stop->load(std::memory_order_relaxed) ? kCancelled : kFaceFailed;
    if (triangles->empty()) return kFaceEmpty;
    for (std::size_t k = 0; k < triangles->size(); k += 3) {
        const std::uint32_t p = (*triangles)[k], q = (*triangles)[k + 1], s = (*triangles)[k + 2];
        const double px = coords[2 * p], py = coords[2 * p + 1];
        const double qx = coords[2 * q], qy = coords[2 * q + 1];
        const double sx = coords[2 * s], sy = coords[2 * s + 1];
        // The cross product's sign gives the winding seen from above. For (0,0), (1,0), (0,1) it
        // is 1, so a face turned down swaps the last two corners.
        const bool counter_clockwise = (qx - px) * (sy - py) - (qy - py) * (sx - px) > 0;
        if (counter_clockwise == up) out.insert(out.end(), {px, py, z, qx, qy, z, sx, sy, z});
        else out.insert(out.end(), {px, py, z, sx, sy, z, qx, qy, z});
    }
    return std::nullopt;
}

}  // namespace keycap
