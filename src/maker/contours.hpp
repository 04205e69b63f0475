#pragma once
// Boolean pixel masks become nested polygon regions: the boundaries between set and unset pixels
// are traced along pixel edges, each ring is simplified and smoothed with a corner-aware cubic
// spline, tiny rings are dropped, and the rest are sorted into outer rings and their holes by
// nesting depth.
#include "common/job_slot.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <vector>

namespace maker::contours {

inline constexpr const char* kTooManyContours = "TOO_MANY_MAKER_CONTOURS";
inline constexpr const char* kComplexityLimit = "MAKER_CONTOUR_COMPLEXITY_LIMIT";
inline constexpr std::size_t kMaxRings = 16384;
inline constexpr std::uint64_t kMaxContainmentTests = 2'000'000;

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
// Closed implicitly: the last point joins the first, which is not repeated.
using Ring = std::vector<Point>;

// In pixel units (x right, y down, (0, 0) the top-left corner of the top-left pixel) an outer ring
// has positive area and a hole negative; in millimetres, with y flipped, the other way round.
struct Region {
    Ring outer;
    std::vector<Ring> holes;
};

// mask: one byte per pixel, non-zero for set, row by row.
using Mask = std::vector<std::uint8_t>;

// The columns of each row in which a tracer looks for boundary pixels: the spans of row y are
// first[row_start[y]] ... first[row_start[y + 1] - 1], each to last[] inclusive, ascending and
// apart. Every set pixel outside them must have its four side neighbours inside the canvas and
// set; the tracer then passes the rest over and finds the same rings.
struct Band {
    std::vector<std::uint32_t> row_start;
    std::vector<std::uint32_t> first, last;
};
// A band for tracing any mask that holds every pixel of `core` and their side neighbours: the
// pixels not in `core` and the canvas's edge pixels.
Band band_around(const Mask& core, std::uint32_t width, std::uint32_t height);

// Rings along the pixel corners; a set pixel lies to the right of its edges as seen on screen.
Result<std::vector<Ring>> trace(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel);
// The same, with the working buffer of the call held by the caller, so that tracing many masks of
// one canvas takes its memory once.
// With a band, only its columns are looked at, and only they of the buffer are cleared.
Result<std::vector<Ring>> trace(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, std::vector<std::uint8_t>& work,
                                const Band* band = nullptr);
Ring simplify(const Ring& ring, double eps);
// Douglas-Peucker on an open polyline; both ends are kept.
std::vector<Point> dp(const std::vector<Point>& points, double eps);
Ring drop_collinear(const Ring& ring);
Ring smooth(const Ring& ring, double tension);
double area(const Ring& ring);
// Even-odd rule.
bool contains(const Ring& ring, Point p);
// A point inside the ring a little way from its leftmost corner, along the bisector of that
// corner: the point the sorting into regions asks the larger rings about.
Point inside_point(const Ring& ring);
Result<std::vector<Region>> classify_contours(std::vector<Ring> rings, const common::CancelFlag& cancel);
Result<std::vector<Region>> polygons(const Mask& mask, std::uint32_t width, std::uint32_t height, double eps,
                                     double tension, const common::CancelFlag& cancel);
Result<std::vector<Region>> polygons(const Mask& mask, std::uint32_t width, std::uint32_t height, double eps,
                                     double tension, const common::CancelFlag& cancel, std::vector<std::uint8_t>& work);
// Millimetres around the picture centre, y up; scale is millimetres per pixel, eps and the minimum
// area are in pixels.
Result<std::vector<Region>> shapes_mm(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                      const common::CancelFlag& cancel, double scale, double eps, double tension,
                                      double minimum_area);
// Both with the tracer's work buffer held by the caller, as trace's.
Result<std::vector<Region>> shapes_mm(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                      const common::CancelFlag& cancel, double scale, double eps, double tension,
                                      double minimum_area, std::vector<std::uint8_t>& work,
                                      const Band* band = nullptr);

}  // namespace maker::contours
