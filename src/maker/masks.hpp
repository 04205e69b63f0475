#pragma once
// The raster masks the products are assembled from, at the resolution of the vectorised picture:
// plate outlines, discs, the picture's silhouette without holes, the area outside the picture, and
// their clean-up. Every builder answers a new mask (one byte per pixel, row by row) or a failure.
#include "common/job_slot.hpp"
#include "maker/contours.hpp"
#include "maker/result.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace maker::masks {

using contours::Mask;
using contours::Point;

inline constexpr const char* kInvalidMask = "INVALID_MAKER_MASK";
inline constexpr std::uint32_t kMaxSide = 4096;
inline constexpr std::size_t kMaxPolygonPoints = 16384;

// Pixels whose centre lies within r of (cx, cy).
Result<Mask> disc(std::uint32_t width, std::uint32_t height, double cx, double cy, double r,
                  const common::CancelFlag& cancel);
// Sets the pixels of that disc in an existing mask, touching only the rows and columns the disc
// covers: unions of many small discs cost their area, not the canvas each.
Result<Done> add_disc(Mask& mask, std::uint32_t width, std::uint32_t height, double cx, double cy, double r,
                      const common::CancelFlag& cancel);
// The same, setting only the pixels of the disc that are set in `within` (another mask of the
// canvas): a union of discs clipped to a shape without a pass over the whole canvas.
Result<Done> add_disc_within(Mask& mask, const Mask& within, std::uint32_t width, std::uint32_t height, double cx,
                             double cy, double r, const common::CancelFlag& cancel);
// Rectangle [x0, x1] x [y0, y1] with corners rounded to the radius (at most half the shorter side).
Result<Mask> rounded(std::uint32_t width, std::uint32_t height, double x0, double y0, double x1, double y1,
                     double radius, const common::CancelFlag& cancel);
// Sets (set true) or clears the pixels of that rounded rectangle in an existing mask, touching only
// the rows it covers: many small rectangles on one canvas cost their own area each.
Result<Done> paint_rounded(Mask& mask, std::uint32_t width, std::uint32_t height, double x0, double y0, double x1,
                           double y1, double radius, bool set, const common::CancelFlag& cancel);
// Even-odd interior of the closed polygon.
Result<Mask> polygon(std::uint32_t width, std::uint32_t height, const std::vector<Point>& points,
                     const common::CancelFlag& cancel);
// A regular polygon of 3, 5 or 6 sides with rounded corners, as large as fits the box and centred.
// The box (box_width x box_height pixels) is centred in the width x height mask.
Result<Mask> regular_polygon(std::uint32_t width, std::uint32_t height, std::int64_t box_width,
                             std::int64_t box_height, int sides, double corner_radius, double rotation_degrees,
                             const common::CancelFlag& cancel);
// Enclosed holes filled.
Result<Mask> fill(const Mask& mask, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel);
// Islands and holes (4-connected) of fewer than min_size pixels inverted.
Result<Mask> clean(const Mask& mask, std::uint32_t width, std::uint32_t height, double min_size,
                   const common::CancelFlag& cancel);
// Grown by radius, then shrunk by it.
Result<Mask> close(const Mask& mask, std::uint32_t width, std::uint32_t height, double radius,
                   const common::CancelFlag& cancel);
// The pixels [x0, x1] x [y0, y1] (inclusive) of a canvas.
struct Box {
    std::size_t x0, x1, y0, y1;
};
// Pixels of a box, 0 for an empty one (x0 > x1 or y0 > y1).
std::size_t box_pixels(Box box);
// The window of the canvas that `close` of the pixels of `box` (a box the canvas holds) depends
// on: a pixel's closing depends on the mask within twice the radius of it, so the box grown by
// that much and two pixels more, within the canvas. Closing the window's own pixels as a canvas of
// their own gives the box's pixels `close` of the whole canvas gives: the window's border stands
// where the canvas's does, or farther than that from the box. A radius that closes nothing gives
// the box itself, one that is not a finite number (which `close` refuses) the whole canvas.
Box closing_window(Box box, std::uint32_t width, std::uint32_t height, double radius);
// `close` for a caller that reads only the pixels of `box`: those pixels are the ones `close`
// gives, every other pixel is unset. Only the closing window around the box is closed, on a large
// canvas a small part of it.
Result<Mask> close_in_box(const Mask& mask, std::uint32_t width, std::uint32_t height, double radius, Box box,
                          const common::CancelFlag& cancel);
// Sets the pixels of the disc `disc` draws on the width x height canvas that lie in `box` in
// `window`, a mask of the box's pixels alone (row by row, box_pixels(box) of them), touching only
// the rows and columns the disc covers there. The disc is checked as `disc` checks it, also when
// the box is empty.
Result<Done> add_disc_in_box(Mask& window, Box box, std::uint32_t width, std::uint32_t height, double cx, double cy,
                             double r, const common::CancelFlag& cancel);
// Pixels reached from the border through transparent pixels (negative labels) or pixels of value.
Result<Mask> outside(const std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                     std::int16_t value, const common::CancelFlag& cancel);

// The same steps into the caller's buffers (never the input mask), whose memory is reused: a run of
// steps on one canvas then takes its memory once, not a fresh canvas a step. On a failure the
// buffers' contents are unspecified.
Result<Done> fill_into(const Mask& mask, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel,
                       Mask& result);
Result<Done> clean_into(const Mask& mask, std::uint32_t width, std::uint32_t height, double min_size,
                        const common::CancelFlag& cancel, Mask& result);
// `grown` holds the grown mask on the way and must differ from `result`.
Result<Done> close_into(const Mask& mask, std::uint32_t width, std::uint32_t height, double radius,
                        const common::CancelFlag& cancel, Mask& result, Mask& grown);
Result<Done> outside_into(const std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                          std::int16_t value, const common::CancelFlag& cancel, Mask& result);

}  // namespace maker::masks
