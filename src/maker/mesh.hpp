#pragma once
// Planar regions become closed prisms: every region (an outer ring and its holes, millimetres) is
// extruded between a bottom and a top height into a flat top cap, a flat bottom cap and vertical
// walls. Caps are cut by ear clipping after the holes have been joined to the outer ring by
// bridge edges. The result is a flat list of 32-bit floats, nine per triangle, each triangle
// counter-clockwise seen from outside the solid.
#include "common/job_slot.hpp"
#include "maker/contours.hpp"
#include "maker/result.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace maker::mesh {

using contours::Point;
using contours::Region;
using contours::Ring;

inline constexpr const char* kInvalidExtrusion = "INVALID_MAKER_EXTRUSION";
inline constexpr const char* kInvalidContour = "INVALID_MAKER_CONTOUR";
inline constexpr const char* kTooManyTriangles = "TOO_MANY_TRIANGLES";

inline constexpr std::size_t kMaxRegions = 80'000;
inline constexpr std::size_t kMaxPoints = 200'000;  // over every ring of a call, before cleaning
inline constexpr std::size_t kMaxFloats = 4'500'000;  // 500,000 triangles

inline constexpr double kDuplicate = 0.002;      // mm per axis
inline constexpr double kCollinear = 2e-7;       // mm², absolute cross product
inline constexpr int kCleanPasses = 12;
inline constexpr double kConvex = 1e-12;         // a corner's cross product must exceed this
inline constexpr double kBridgeSlack = 1e-9;     // mm, keeps the bridge choice's divisor positive

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// The triangle floats of every region between z0 and z1 (z0 < z1). Every coordinate and both
// heights are checked before anything is built; rings that clean down to fewer than three points
// are skipped. The cancel flag is read at the start, before each region, before each hole is
// joined and before each ear is clipped.
Result<std::vector<float>> extrude(const std::vector<Region>& regions, const common::CancelFlag& cancel, double z0,
                                   double z1);

// No consecutive or closing duplicates, no collinear points; may leave fewer than three points.
Ring clean(const Ring& ring);

// The holes (already clockwise when the outer ring is counter-clockwise) joined into the outer
// ring, each by a bridge edge walked there and back: one ring, both ends of every bridge twice.
Result<Ring> bridge(const Ring& outer, const std::vector<Ring>& holes, const common::CancelFlag& cancel);

// Ear clipping; three ring indices per triangle, each triangle counter-clockwise.
Result<std::vector<std::uint32_t>> triangulate(const Ring& ring, const common::CancelFlag& cancel);

// Appends the triangle a, b, c as nine 32-bit floats (each the nearest float to the coordinate),
// or fails with kTooManyTriangles when the buffer already holds kMaxFloats.
Result<Done> face(std::vector<float>& buffer, Point3 a, Point3 b, Point3 c);

}  // namespace maker::mesh
