/*
 * Draws shapes into pixel masks of one byte per pixel, stored row after row, and reshapes masks
 * that exist already. Discs and rounded rectangles reduce each row to one span of columns; discs
 * hand it to a callback, so the same geometry serves a whole canvas, a clipped one and a small
 * window. Hole filling, removal of small components and the search for outside areas work on runs
 * of equal pixels first, and flood fill when there are too many runs. The variants ending in _into
 * write to buffers of the caller, which keep partial contents after a cancellation, while their
 * plain counterparts wrap them around a fresh buffer.
 */
#include "maker/masks.hpp"

#include "common/saturate.hpp"
#include "common/trig.hpp"
#include "maker/cancel.hpp"
#include "maker/edit.hpp"
#include "maker/runs.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace maker::masks {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Has to pass before any index arithmetic: at a height of 0 the unsigned height - 1 used for the
// last row would wrap to a huge number.
bool size_ok(std::uint32_t width, std::uint32_t height) {
    return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide;
}

// Clamped to [lo, hi] before the conversion, so any finite or infinite value is safe.
std::int64_t clamp_index(double v, std::int64_t lo, std::int64_t hi) {
    // Saturating first keeps a far-off coordinate such as 1e300 from overflowing the integer; the
    // clamp then brings it to the nearest end. The caller must pass lo <= hi.
    const std::int64_t i = common::saturating_cast<std::int64_t>(v);
    return std::clamp(i, lo, hi);
}

// Hands write(first, last) the columns of one row that pass `inside`, a test whose passing columns
// form one interval containing the column nearest to `centre` when any column passes. Binary
// searches find the interval's ends with the exact test, so the result equals testing every pixel.
template <typename Test, typename Write>
void row_span(std::int64_t width, double centre, const Test& inside, const Write& write) {
    // The column holding the centre is the nearest one. A centre off the canvas is pulled to the
    // edge column, which is then the nearest column that exists.
    const std::int64_t c0 = clamp_index(std::floor(centre), 0, width - 1);
    std::int64_t seed = -1;
    // The neighbours are tried for ties and rounding: a centre of 4.0 is equally near columns 3
    // and 4, whose centres are 3.5 and 4.5, and rounding may let only one of them pass.
    for (std::int64_t c : {c0, c0 - 1, c0 + 1})
        if (c >= 0 && c < width && inside(c)) {
            seed = c;
            break;
        }
    // With no column near the centre passing, the interval is empty and write is not called, so
    // callers need no case for an empty row.
    if (seed < 0) return;
    std::int64_t lo = 0, hi = seed;  // first passing column in [lo, hi]
    while (lo < hi) {
        // Rounds down, so mid stays below hi and hi = mid shrinks the range. The seed passes,
        // which guarantees an answer in it.
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (inside(mid)) hi = mid;
        else lo = mid + 1;
    }
    const std::int64_t first = lo;
    lo = seed;
    hi = width - 1;  // last passing column in [lo, hi]
    while (lo < hi) {
        // Rounds up, unlike the search above. With lo = 6 and hi = 7, rounding down would give mid
        // = 6, and lo = mid would loop forever.
        const std::int64_t mid = hi - (hi - lo) / 2;
        if (inside(mid)) lo = mid;
        else hi = mid - 1;
    }
    // lo is now the last passing column. Both ends are inclusive, hence the + 1 wherever a span
    // becomes a std::fill range.
    write(first, lo);
}

// Sets those columns of the row to value.
template <typename Test>
void fill_row(std::uint8_t* row, std::int64_t width, double centre, std::uint8_t value, const Test& inside) {
    row_span(width, centre, inside, [&](std::int64_t first, std::int64_t last) {
        std::fill(row + first, row + last + 1, value);
    });
}

// Hands write(row, first, last) the span of each row of the disc.
template <typename Write>
bool disc_spans(std::uint32_t width, std::uint32_t height, double cx, double cy, double r,
                const common::CancelFlag& cancel, const Write& write) {
    const double r2 = r * r;
    // The row range has a row or more to spare on both sides, and the exact test below decides.
    // For cy = 5 and r = 2 it is rows 2 to 8, of which rows 3 to 6 pass. A disc wholly above or
    // below the canvas clamps to an edge row, which the test then rejects.
    const std::int64_t y0 = clamp_index(std::floor(cy - r - 1), 0, height - 1);
    const std::int64_t y1 = clamp_index(std::ceil(cy + r + 1), 0, height - 1);
    for (std::int64_t y = y0; y <= y1; ++y) {
        if (cancelled(cancel)) return false;
        const double dy = static_cast<double>(y) + 0.5 - cy;
        const double dy2 = dy * dy;
        if (dy2 > r2) continue;
        row_span(
            width, cx,
            [&](std::int64_t x) {
                // Pixels count by their centres, the rim included. With cx = cy = 5 and r = 2, row
                // 3 has dy2 = 2.25 and takes columns 4 to 5, row 4 has dy2 = 0.25 and takes
                // columns 3 to 6. A radius of 0 sets a pixel only when the disc's centre falls
                // exactly on the pixel's centre.
                const double dx = static_cast<double>(x) + 0.5 - cx;
                return dx * dx + dy2 <= r2;
            },
            [&](std::int64_t first, std::int64_t last) { write(y, first, last); });
    }
    return true;
}

// Answers false when cancelled, with the rows drawn up to then left in the mask.
bool disc_into(Mask& mask, std::uint32_t width, std::uint32_t height, double cx, double cy, double r,
               const common::CancelFlag& cancel) {
    return disc_spans(width, height, cx, cy, r, cancel, [&](std::int64_t y, std::int64_t first, std::int64_t last) {
        std::uint8_t* row = mask.data() + y * std::int64_t{width};
        std::fill(row + first, row + last + 1, std::uint8_t{1});
    });
}

bool disc_ok(std::uint32_t width, std::uint32_t height, double cx, double cy, double r) {
    return size_ok(width, height) && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r) && r >= 0;
}

}  // namespace

// A disc partly or wholly off the canvas is no failure: it is clipped, down to an empty mask.
// Cancellation is asked before the arguments are checked, so a cancelled call with a bad radius
// reports the cancellation.
Result<Mask> disc(std::uint32_t width, std::uint32_t height, double cx, double cy, double r,
                  const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!size_ok(width, height) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || r < 0)
        return fail(kInvalidMask);
    Mask mask(std::size_t{width} * height, 0);
    if (!disc_into(mask, width, height, cx, cy, r, cancel)) return fail(kCancelled);
    return mask;
}

// Unites the disc with what the mask holds, so discs may overlap and come in any order. Only a
// cancellation while drawing can leave the mask partly changed; invalid arguments are refused
// before the first write.
Result<Done> add_disc(Mask& mask, std::uint32_t width, std::uint32_t height, double cx, double cy, double r,
                      const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!size_ok(width, height) || mask.size() != std::size_t{width} * height || !std::isfinite(cx) ||
        !std::isfinite(cy) || !std::isfinite(r) || r < 0)
        return fail(kInvalidMask);
    if (!disc_into(mask, width, height, cx, cy, r, cancel)) return fail(kCancelled);
    return Done{};
}

// Adds only the part of the disc that lies on set pixels of `within`. Pixels already set in the
// mask stay set even where `within` is unset, because the clip limits what is added and not what
// is there.
Result<Done> add_disc_within(Mask& mask, const Mask& within, std::uint32_t width, std::uint32_t height, double cx,
                             double cy, double r, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    const std::size_t n = std::size_t{width} * height;
    if (!disc_ok(width, height, cx, cy, r) || mask.size() != n || within.size() != n || &mask == &within)
        return fail(kInvalidMask);
    const bool drawn =
        disc_spans(width, height, cx, cy, r, cancel, [&](std::int64_t y, std::int64_t first, std::int64_t last) {
            const std::int64_t at = y * std::int64_t{width};
            std::uint8_t* row = mask.data() + at;
            const std::uint8_t* clip = within.data() + at;
            // Spans cannot be filled in one go here, since the clip may have gaps inside them. Any
            // nonzero clip byte counts as set, and a 1 is what gets added.
            for (std::int64_t x = first; x <= last; ++x) row[x] |= clip[x] != 0 ? 1 : 0;
        });
    if (!drawn) return fail(kCancelled);
    return Done{};
}

namespace {

// Writes value into the pixels of the rounded rectangle, visiting only the rows it covers and, by
// the interval search of fill_row, only the columns near its ends.
bool rounded_into(Mask& mask, std::uint32_t width, std::uint32_t height, double x0, double y0, double x1, double y1,
                  double radius, std::uint8_t value, const common::CancelFlag& cancel) {
    // The radius is limited to half the shorter side, so opposite corners cannot overlap: a 10 by
    // 4 rectangle with radius 3 gets 2. A negative radius gives square corners. A rectangle with
    // swapped ends also gets 0 here and then fails the range tests below, so it paints nothing.
    const double rho = std::max(std::min(radius, std::min(x1 - x0, y1 - y0) / 2), 0.0);
    const double rho2 = rho * rho;
    const std::int64_t ya = clamp_index(std::floor(y0 - 1), 0, height - 1);
    const std::int64_t yb = clamp_index(std::ceil(y1 + 1), 0, height - 1);
    // The passing columns lie symmetrically around the middle of the rectangle, which is what the
    // interval search needs as its starting point.
    const double centre = (x0 + x1) / 2;
    for (std::int64_t y = ya; y <= yb; ++y) {
        if (cancelled(cancel)) return false;
        const double py = static_cast<double>(y) + 0.5;
        if (!(y0 <= py && py <= y1)) continue;
        // How far the row lies beyond the rectangle inset by rho, 0 between the corners. Together
        // with dx it measures the distance to the nearest corner circle's centre. For the
        // rectangle 0..10 by 0..4 with rho = 2, row 0 has dy = 1.5: column 0 has dx = 1.5 and 4.5
        // > 4, so it is left out, column 1 has dx = 0.5 and 2.5 <= 4, so it is in.
        const double dy = std::max({y0 + rho - py, py - (y1 - rho), 0.0});
        const double dy2 = dy * dy;
        fill_row(mask.data() + y * std::int64_t{width}, width, centre, value, [&](std::int64_t x) {
            const double px = static_cast<double>(x) + 0.5;
            if (!(x0 <= px && px <= x1)) return false;
            const double dx = std::max({x0 + rho - px, px - (x1 - rho), 0.0});
            return dx * dx + dy2 <= rho2;
        });
    }
    return true;
}

bool rounded_ok(std::uint32_t width, std::uint32_t height, double x0, double y0, double x1, double y1,
                double radius) {
    return size_ok(width, height) && std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
           std::isfinite(y1) && std::isfinite(radius);
}

}  // namespace

Result<Mask> rounded(std::uint32_t width, std::uint32_t height, double x0, double y0, double x1, double y1,
                     double radius, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!rounded_ok(width, height, x0, y0, x1, y1, radius)) return fail(kInvalidMask);
    Mask mask(std::size_t{width} * height, 0);
    if (!rounded_into(mask, width, height, x0, y0, x1, y1, radius, 1, cancel)) return fail(kCancelled);
    return mask;
}

// Paints into an existing mask, either setting the rectangle's pixels or clearing them to cut it
// out. Pixels outside the rectangle keep their values.
Result<Done> paint_rounded(Mask& mask, std::uint32_t width, std::uint32_t height, double x0, double y0, double x1,
                           double y1, double radius, bool set, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!rounded_ok(width, height, x0, y0, x1, y1, radius) || mask.size() != std::size_t{width} * height)
        return fail(kInvalidMask);
    if (!rounded_into(mask, width, height, x0, y0, x1, y1, radius, set ? 1 : 0, cancel)) return fail(kCancelled);
    return Done{};
}

// Fills by the even-odd rule: where the outline overlaps itself an even number of times, the area
// stays unset. The last point is joined to the first, so the caller need not repeat it. Parts off
// the canvas are clipped.
Result<Mask> polygon(std::uint32_t width, std::uint32_t height, const std::vector<Point>& points,
                     const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!size_ok(width, height) || points.size() < 3 || points.size() > kMaxPolygonPoints) return fail(kInvalidMask);
    double ymin = points[0].y, ymax = points[0].y;
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return fail(kInvalidMask);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    Mask mask(std::size_t{width} * height, 0);
    const std::size_t n = points.size();
    const std::int64_t w = width;
    // Only rows whose centre can cross an edge; the cancel flag is still read on the rows 0, 32, ...
    const std::int64_t ya = clamp_index(std::floor(ymin - 1), 0, height - 1);
    const std::int64_t yb = clamp_index(std::ceil(ymax + 1), 0, height - 1);
    std::vector<double> crossings;
    for (std::int64_t y = 0; y < std::int64_t{height}; ++y) {
        if (y % 32 == 0 && cancelled(cancel)) return fail(kCancelled);
        if (y < ya || y > yb) continue;
        const double py = static_cast<double>(y) + 0.5;
        crossings.clear();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // An edge counts when exactly one of its ends lies below the row's centre line. A
            // corner lying on the line is thus not counted twice where the outline passes through
            // it, and a horizontal edge is skipped, which keeps b.y - a.y from being 0.
            if ((py < a.y) != (py < b.y)) crossings.push_back((py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x);
        }
        // A centre toggles once for every crossing to its right; the count of crossings is even, so
        // it is inside exactly when an odd number of crossings lie at or left of it.
        std::sort(crossings.begin(), crossings.end());
        // Each pair bounds one inside stretch. The rectangle (1,1), (5,1), (5,4), (1,4) crosses
        // the line at 1.5 at x = 1 and x = 5, giving first = ceil(0.5) = 1 and last = floor(4.5) =
        // 4. The left end is included and the right one not, so shapes sharing an edge do not both
        // take a pixel centred on it.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double from = crossings[k], to = crossings[k + 1];
            // first column with x + 0.5 >= from, last with x + 0.5 < to
            std::int64_t first = clamp_index(std::ceil(from - 0.5), -1, w);
            while (first > 0 && static_cast<double>(first - 1) + 0.5 >= from) --first;
            while (first < w && static_cast<double>(first) + 0.5 < from) ++first;
            std::int64_t last = clamp_index(std::floor(to - 0.5), -1, w);
            while (last >= 0 && last < w && static_cast<double>(last) + 0.5 >= to) --last;
            while (last + 1 < w && static_cast<double>(last + 1) + 0.5 < to) ++last;
            // The ends were clamped to -1 and w, one step outside the canvas, so that a stretch
            // entirely off it comes out empty: to the right first = w against last = w - 1, to the
            // left first = 0 against last = -1.
            first = std::max<std::int64_t>(first, 0);
            last = std::min<std::int64_t>(last, w - 1);
            if (first <= last)
                span_fill::set_span(mask, static_cast<std::size_t>(w), static_cast<std::size_t>(y),
                                    static_cast<std::size_t>(first), static_cast<std::size_t>(last));
        }
    }
    return mask;
}

// Places a triangle, pentagon or hexagon, centred on the canvas and as large as the box allows, as
// a list of points that `polygon` fills. The canvas size and finite coordinates are checked there.
Result<Mask> regular_polygon(std::uint32_t width, std::uint32_t height, std::int64_t box_width,
                             std::int64_t box_height, int sides, double corner_radius, double rotation_degrees,
                             const common::CancelFlag& cancel) {
    if (sides != 3 && sides != 5 && sides != 6) return fail(kInvalidMask);
    const double n = sides;
    // The first corner points up for three and five sides and to the right for six, before the
    // rotation is added.
    const double base = sides == 6 ? 0.0 : 90.0;
    std::vector<double> cs(sides), sn(sides), theta(sides);
    for (int i = 0; i < sides; ++i) {
        theta[i] = (i * 360.0 / n + base + rotation_degrees) * kPi / 180.0;
        cs[i] = common::cos(theta[i]);
        sn[i] = common::sin(theta[i]);
    }
    const auto [cmin, cmax] = std::minmax_element(cs.begin(), cs.end());
    const auto [smin, smax] = std::minmax_element(sn.begin(), sn.end());
    // R is the distance from the centre to a corner. The corners span R times the range of the
    // cosines across and of the sines down, so the tighter side decides and the shape keeps its
    // proportions. It is measured after the rotation and with sharp corners, so rounding them does
    // not push the shape out of the box.
    const double R = std::min((static_cast<double>(box_width) - 1) / (*cmax - *cmin),
                              (static_cast<double>(box_height) - 1) / (*smax - *smin));
    // Centres the box around the corners and not the polygon's own centre. For an unrotated
    // triangle the sines run from -0.5 to 1, so oy moves down by R / 4. The signs differ because
    // rows count downwards while sines count upwards.
    const double ox = width / 2.0 - R * (*cmin + *cmax) / 2;
    const double oy = height / 2.0 + R * (*smin + *smax) / 2;
    const double half = kPi / n;
    const double cos_half = common::cos(half);
    // R * cos_half is the distance from the centre to a side, the radius of the largest circle
    // that fits. Staying just below it keeps d above 0 for a positive R, so the corner arcs keep
    // separate centres.
    const double rho = std::min(std::max(corner_radius, 0.0), 0.999 * R * cos_half);
    // A circle of radius rho touching both sides of a corner has its centre rho / cos_half inside
    // that corner, on the line to the polygon's centre.
    const double d = R - rho / cos_half;
    int m = 0;
    // One step for about 1.5 pixels of arc, at least 3 and at most 64. A hexagon with rho = 10 has
    // arcs 10.47 long, which gives 7 steps and 8 points. At a rho of 0.5 or less m stays 0 and the
    // corner is a single point.
    if (rho > 0.5) m = static_cast<int>(std::clamp(std::ceil((2 * kPi / n) * rho / 1.5), 3.0, 64.0));
    std::vector<Point> points;
    for (int i = 0; i < sides; ++i) {
        const double ax = ox + d * cs[i];
        const double ay = oy - d * sn[i];
        if (m == 0) {
            points.push_back({ax, ay});
            continue;
        }
        for (int k = 0; k <= m; ++k) {
            // The arc runs from half a turn-angle before the corner's direction to half after it,
            // which are the normals of the two adjoining sides. Its ends therefore meet the
            // straight edges without a kink, and those edges arise from joining one arc's last
            // point to the next arc's first.
            const double phi = theta[i] - half + k * (2 * kPi / n) / m;
            points.push_back({ax + rho * common::cos(phi), ay - rho * common::sin(phi)});
        }
    }
    return polygon(width, height, points, cancel);
}

namespace {

bool canvas_ok(const Mask& mask, std::uint32_t width, std::uint32_t height) {
    return size_ok(width, height) && mask.size() == std::size_t{width} * height;
}

// The smallest box holding the mask's set pixels, none for a mask without one.
std::optional<Box> set_bounds(const Mask& mask, std::size_t w, std::size_t h) {
    std::optional<Box> box;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = mask.data() + y * w;
        const std::size_t first = span_fill::run_end(row, 0, w, false);
        if (first == w) continue;
        // Rows come in ascending order, so the first row with a set pixel settles y0, and later
        // ones only move the other three sides.
        if (!box) box = Box{first, first, y, y};
        box->x0 = std::min(box->x0, first);
        box->y1 = y;
        // A row whose first set pixel lies right of the box widens it even when that pixel is the
        // row's only one; past it, only a set pixel beyond the box's right edge matters.
        box->x1 = std::max(box->x1, first);
        // Scans from the right edge and stops at the box, so the first set pixel found is the new
        // right edge. The row's pixels within the box are not read again.
        for (std::size_t x = w; x-- > box->x1 + 1;)
            if (row[x] != 0) {
                box->x1 = x;
                break;
            }
    }
    return box;
}

// A step answering a new mask by writing into a fresh buffer.
template <typename Step>
Result<Mask> fresh(const Step& step) {
    // On failure the half-written buffer is dropped with this call and only the error goes out.
    Mask result;
    if (auto done = step(result); !done) return fail(done.error());
    return result;
}

}  // namespace

// Sets the unset areas enclosed by set pixels and leaves those reaching the canvas border unset.
// In a ring of 8 pixels around an unset one the middle becomes set, while a notch open to the
// border stays. The input is read while the result is written, so the two must be different
// buffers.
Result<Done> fill_into(const Mask& mask, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel,
                       Mask& result) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!canvas_ok(mask, width, height) || &result == &mask) return fail(kInvalidMask);
    const std::size_t w = width, h = height;
    bool stopped = false;
    if (auto c = runs::of_mask(mask, w, h, true, runs::run_bound(w, h), cancel, stopped)) {
        // Every pixel is set but the unset ones of an area reaching the border.
        result.assign(w * h, 1);
        for (std::size_t y = 0; y < h; ++y)
            for (std::uint32_t r = c->row_start[y]; r < c->row_start[y + 1]; ++r)
                if (c->value[r] == 0 && c->border[c->component[r]])
                    span_fill::set_span(result, w, y, c->first[r], c->last[r], 0);
        return Done{};
    }
    // No runs come back in two cases, a cancellation or too many of them, and this flag tells them
    // apart. Without the check a cancelled call would start the flood fill.
    if (stopped) return fail(kCancelled);
    // Too many runs: a flood fill from the border. 0 unset, 1 set, 2 unset and reached from the
    // border.
    Mask& work = result;
    // A plain resize is enough, since the loop below overwrites each pixel whatever a reused
    // buffer held.
    work.resize(w * h);
    for (std::size_t i = 0; i < w * h; ++i) work[i] = mask[i] != 0;
    std::vector<span_fill::Seed> stack;
    span_fill::Taken taken(cancel);
    const auto open = [&](std::size_t i) { return work[i] == 0; };
    const auto take = [&](std::size_t y, std::size_t first, std::size_t last) {
        span_fill::set_span(work, w, y, first, last, 2);
    };
    if (!span_fill::flood_from_border(w, h, open, take, stack, taken)) return fail(kCancelled);
    // Both set pixels (1) and enclosed unset ones (0) become 1, and only what the border reached
    // (2) becomes 0.
    for (auto& v : work) v = v != 2;
    return Done{};
}

Result<Mask> fill(const Mask& mask, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel) {
    return fresh([&](Mask& result) { return fill_into(mask, width, height, cancel, result); });
}

// Flips each component, set or unset, with fewer than min_size pixels; one of exactly min_size
// stays. All are judged on the input, not one after another: with min_size 4 an island of 2 pixels
// in a hole of 3 is cleared while the hole is filled, so small components can remain. The
// background counts too: an entirely unset canvas of 9 pixels with min_size 10 becomes entirely
// set.
Result<Done> clean_into(const Mask& mask, std::uint32_t width, std::uint32_t height, double min_size,
                        const common::CancelFlag& cancel, Mask& result) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!canvas_ok(mask, width, height) || &result == &mask || !std::isfinite(min_size)) return fail(kInvalidMask);
    const std::size_t w = width, h = height;
    result.resize(w * h);
    for (std::size_t i = 0; i < w * h; ++i) result[i] = mask[i] != 0;
    // A component has at least one pixel, so nothing can be smaller. The answer is still the mask
    // brought to 0 and 1, not a byte copy.
    if (min_size <= 1) return Done{};
    bool stopped = false;
    if (auto c = runs::of_mask(mask, w, h, true, runs::run_bound(w, h), cancel, stopped)) {
        for (std::size_t y = 0; y < h; ++y)
            for (std::uint32_t r = c->row_start[y]; r < c->row_start[y + 1]; ++r)
                if (static_cast<double>(c->size[c->component[r]]) < min_size)
                    span_fill::set_span(result, w, y, c->first[r], c->last[r], c->value[r] ^ 1);
        return Done{};
    }
    if (stopped) return fail(kCancelled);
    // Too many runs: a flood fill of each component. Bit 0 the pixel's result, bit 1 once its
    // component has been found: the one buffer of the call is the result, components being judged
    // on the input mask.
    struct Span {
        std::size_t y, first, last;
    };
    std::vector<Span> spans;
    std::vector<span_fill::Seed> stack;
    span_fill::Taken taken(cancel);
    for (std::size_t start = 0; start < w * h; ++start) {
        if (start % 4096 == 0 && cancelled(cancel)) return fail(kCancelled);
        // Pixels of a component found earlier are passed over, so each component is flooded once,
        // from its first pixel in row order.
        if (result[start] & 2) continue;
        const std::uint8_t value = mask[start] != 0;
        std::size_t size = 0;
        spans.clear();
        const auto open = [&](std::size_t i) { return !(result[i] & 2) && (mask[i] != 0) == value; };
        const auto take = [&](std::size_t y, std::size_t first, std::size_t last) {
            std::uint8_t* row = result.data() + y * w;
            for (std::size_t x = first; x <= last; ++x) row[x] |= 2;
            size += last - first + 1;
            // A component that has reached the minimum stays as it is: its spans are not needed.
            if (static_cast<double>(size) < min_size) spans.push_back({y, first, last});
        };
        if (!span_fill::flood(w, h, start % w, start / w, open, take, stack, taken)) return fail(kCancelled);
        // The component's pixels are all found (bit 1) and keep that mark.
        if (static_cast<double>(size) < min_size)
            for (const Span& s : spans)
                span_fill::set_span(result, w, s.y, s.first, s.last, static_cast<std::uint8_t>((value ^ 1) | 2));
    }
    // The marks were needed until the scan ended, flipped pixels included, or these would have
    // been taken for new components. Only the 0 or 1 of the result remains.
    for (auto& v : result) v &= 1;
    return Done{};
}

Result<Mask> clean(const Mask& mask, std::uint32_t width, std::uint32_t height, double min_size,
                   const common::CancelFlag& cancel) {
    return fresh([&](Mask& result) { return clean_into(mask, width, height, min_size, cancel, result); });
}

// Closes gaps by growing the set pixels by the radius and shrinking them again. `grown` is scratch
// space: it ends up with the size of the window or of the canvas, depending on the way taken, so
// its contents mean nothing to the caller. All three buffers must differ.
Result<Done> close_into(const Mask& mask, std::uint32_t width, std::uint32_t height, double radius,
                        const common::CancelFlag& cancel, Mask& result, Mask& grown) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!canvas_ok(mask, width, height) || !std::isfinite(radius) || &result == &mask || &grown == &mask ||
        &grown == &result)
        return fail(kInvalidMask);
    // Nothing to close: the bytes are copied as they are, without being brought to 0 and 1.
    if (radius <= 0) {
        result.assign(mask.begin(), mask.end());
        return Done{};
    }
    // The closing adds nothing farther than the radius from the set pixels: on a canvas they fill a
    // small part of, only the closing window around them (grown by the radius) is closed.
    const std::size_t w = width, h = height;
    const std::optional<Box> set = set_bounds(mask, w, h);
    const double reach = std::ceil(radius) + 1;
    // The comparison comes before the cast, so a huge radius is not converted to an index or added
    // to one. A mask without set pixels has no box and takes the whole-canvas way.
    if (set && reach < static_cast<double>(std::max(w, h))) {
        const auto k = static_cast<std::size_t>(reach);
        const Box bounds{set->x0 > k ? set->x0 - k : 0, std::min(w - 1, set->x1 + k), set->y0 > k ? set->y0 - k : 0,
                         std::min(h - 1, set->y1 + k)};
        const Box window = closing_window(bounds, width, height, radius);
        // The window is used only when it covers at most three quarters of the canvas; above that
        // the copying would save little.
        if (box_pixels(window) * 4 <= w * h * 3) {
            const std::size_t cw = window.x1 - window.x0 + 1, ch = window.y1 - window.y0 + 1;
            Mask pixels(cw * ch), closed;
            for (std::size_t y = 0; y < ch; ++y)
                std::copy_n(mask.data() + (window.y0 + y) * w + window.x0, cw, pixels.data() + y * cw);
            const auto cw32 = static_cast<std::uint32_t>(cw), ch32 = static_cast<std::uint32_t>(ch);
            if (auto done = edit::offset_into(pixels, cw32, ch32, cancel, radius, grown); !done) return done;
            if (auto done = edit::offset_into(grown, cw32, ch32, cancel, -radius, closed); !done) return done;
            // Only the bounds are copied back, not the whole window: its margin exists to give the
            // pixels inside their full surroundings. Everything outside the bounds is farther from
            // the set pixels than the radius and stays 0.
            result.assign(w * h, 0);
            for (std::size_t y = bounds.y0; y <= bounds.y1; ++y)
                std::copy_n(closed.data() + (y - window.y0) * cw + (bounds.x0 - window.x0), bounds.x1 - bounds.x0 + 1,
                            result.data() + y * w + bounds.x0);
            return Done{};
        }
    }
    if (auto done = edit::offset_into(mask, width, height, cancel, radius, grown); !done) return done;
    return edit::offset_into(grown, width, height, cancel, -radius, result);
}

Result<Mask> close(const Mask& mask, std::uint32_t width, std::uint32_t height, double radius,
                   const common::CancelFlag& cancel) {
    Mask grown;
    return fresh([&](Mask& result) { return close_into(mask, width, height, radius, cancel, result, grown); });
}

// Both ends of a box belong to it: x 2..4 and y 5..6 make 3 * 2 = 6 pixels. A box with swapped
// ends is an empty one and counts 0, which also avoids the unsigned subtraction wrapping.
std::size_t box_pixels(Box box) {
    if (box.x0 > box.x1 || box.y0 > box.y1) return 0;
    return (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
}

// The part of the canvas that must be closed to get the right pixels inside the box. A pixel's
// result depends on pixels up to two radii away, one for growing and one for shrinking, plus some
// slack: with radius 3 the margin is 8, and columns 10..20 of a canvas 100 wide need 2..28.
Box closing_window(Box box, std::uint32_t width, std::uint32_t height, double radius) {
    const std::size_t w = width, h = height;
    const Box whole{0, w - 1, 0, h - 1};
    if (!std::isfinite(radius)) return whole;
    if (radius <= 0) return box;
    const double margin = 2 * std::ceil(radius) + 2;
    if (!(margin < static_cast<double>(std::max(w, h)))) return whole;
    const auto m = static_cast<std::size_t>(margin);
    return {box.x0 > m ? box.x0 - m : 0, std::min(w - 1, box.x1 + m), box.y0 > m ? box.y0 - m : 0,
            std::min(h - 1, box.y1 + m)};
}

// Answers a mask of the canvas size that agrees with `close` inside the box. Only the box may be
// relied on: outside it the window way leaves 0, while the fallback gives the closing of the whole
// canvas.
Result<Mask> close_in_box(const Mask& mask, std::uint32_t width, std::uint32_t height, double radius, Box box,
                          const common::CancelFlag& cancel) {
    const std::size_t w = width, h = height;
    // A box outside the canvas, a radius that closes nothing and one the window could not hold (or
    // that `close` refuses) go the whole canvas's way, with its answers and failures.
    if (!canvas_ok(mask, width, height) || !std::isfinite(radius) || radius <= 0 ||
        !(2 * std::ceil(radius) + 2 < static_cast<double>(std::max(w, h))) || box.x0 > box.x1 || box.y0 > box.y1 ||
        box.x1 >= w || box.y1 >= h)
        return close(mask, width, height, radius, cancel);
    const Box window = closing_window(box, width, height, radius);
    const std::size_t cw = window.x1 - window.x0 + 1, ch = window.y1 - window.y0 + 1;
    Mask pixels(cw * ch);
    for (std::size_t y = 0; y < ch; ++y)
        std::copy_n(mask.data() + (window.y0 + y) * w + window.x0, cw, pixels.data() + y * cw);
    Result<Mask> closed = close(pixels, static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch), radius, cancel);
    if (!closed) return fail(closed.error());
    Mask out(w * h, 0);
    for (std::size_t y = box.y0; y <= box.y1; ++y)
        std::copy_n(closed->data() + (y - window.y0) * cw + (box.x0 - window.x0), box.x1 - box.x0 + 1,
                    out.data() + y * w + box.x0);
    return out;
}

// The disc is given in canvas coordinates, while the window holds only the box's pixels, its first
// byte being column x0 of row y0. The result is the same as drawing on the canvas and cutting the
// box out. An empty box with an empty window is accepted and left alone.
Result<Done> add_disc_in_box(Mask& window, Box box, std::uint32_t width, std::uint32_t height, double cx, double cy,
                             double r, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!disc_ok(width, height, cx, cy, r) || window.size() != box_pixels(box) ||
        (box_pixels(box) > 0 && (box.x1 >= width || box.y1 >= height)))
        return fail(kInvalidMask);
    if (box_pixels(box) == 0) return Done{};
    const std::size_t bw = box.x1 - box.x0 + 1;
    const bool drawn =
        disc_spans(width, height, cx, cy, r, cancel, [&](std::int64_t y, std::int64_t first, std::int64_t last) {
            const auto row = static_cast<std::size_t>(y);
            if (row < box.y0 || row > box.y1) return;
            // Cuts the span to the box before shifting it to window columns: columns 7..12 against
            // a box of 10..19 leave 10..12, written at 0..2. The unsigned subtractions rely on
            // this cut and on the row test above.
            const std::size_t a = std::max(static_cast<std::size_t>(first), box.x0);
            const std::size_t b = std::min(static_cast<std::size_t>(last), box.x1);
            if (a > b) return;
            std::uint8_t* at = window.data() + (row - box.y0) * bw;
            std::fill(at + (a - box.x0), at + (b - box.x0) + 1, std::uint8_t{1});
        });
    if (!drawn) return fail(kCancelled);
    return Done{};
}

// Marks the pixels that can be reached from the canvas border through pixels with the given label
// or a negative one. Other labels are walls: an area of the given label that they fully surround
// stays 0, though its label matches.
Result<Done> outside_into(const std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                          std::int16_t value, const common::CancelFlag& cancel, Mask& result) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!size_ok(width, height) || labels.size() != std::size_t{width} * height) return fail(kInvalidMask);
    const std::size_t w = width, h = height;
    bool stopped = false;
    if (auto c = runs::of_labels(labels, w, h, value, runs::run_bound(w, h), cancel, stopped)) {
        result.assign(w * h, 0);
        for (std::size_t y = 0; y < h; ++y)
            for (std::uint32_t r = c->row_start[y]; r < c->row_start[y + 1]; ++r)
                if (c->border[c->component[r]]) span_fill::set_span(result, w, y, c->first[r], c->last[r]);
        return Done{};
    }
    if (stopped) return fail(kCancelled);
    // Too many runs: a flood fill from the border.
    Mask& reached = result;
    // Has to start from zeros, because `open` reads the same buffer to tell which pixels were
    // reached, and a reused one may hold an earlier answer.
    reached.assign(w * h, 0);
    std::vector<span_fill::Seed> stack;
    span_fill::Taken taken(cancel);
    const auto open = [&](std::size_t i) { return !reached[i] && (labels[i] < 0 || labels[i] == value); };
    const auto take = [&](std::size_t y, std::size_t first, std::size_t last) {
        span_fill::set_span(reached, w, y, first, last);
    };
    if (!span_fill::flood_from_border(w, h, open, take, stack, taken)) return fail(kCancelled);
    return Done{};
}

Result<Mask> outside(const std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                     std::int16_t value, const common::CancelFlag& cancel) {
    return fresh([&](Mask& result) { return outside_into(labels, width, height, value, cancel, result); });
}

}  // namespace maker::masks
