#include "maker/keychain_masks.hpp"

#include "common/trig.hpp"
#include "maker/assembly_values.hpp"
#include "maker/cancel.hpp"
#include "maker/masks.hpp"
#include "maker/numeric.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace maker::keychain_masks {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinWallMm = 0.6;

// The columns (or rows) [first, last] of a canvas side `side` that a disc of radius r about c may
// touch, with a pixel to spare; first > last when it touches none.
std::pair<std::size_t, std::size_t> disc_extent(double c, double r, std::size_t side) {
    const double lo = std::floor(c - r) - 2, hi = std::ceil(c + r) + 2;
    const double top = static_cast<double>(side - 1);
    if (!(hi >= 0) || !(lo <= top)) return {1, 0};
    return {static_cast<std::size_t>(std::max(lo, 0.0)), static_cast<std::size_t>(std::min(hi, top))};
}
}  // namespace

std::optional<double> narrowed_hole(double outer_diameter, double inner_diameter) {
    // The same comparison as the ring's own check below, so that a narrowed hole always passes it.
    if (!(inner_diameter > std::max(outer_diameter - 2 * kMinWallMm, 0.0))) return std::nullopt;
    return std::max(outer_diameter - 2 * kMinWallMm, 1.0);
}

std::string narrowed_hole_warning(double inner_diameter) {
    return "Ø lỗ móc được thu về " + products::assembly::two_decimals(inner_diameter) + " mm cho gờ móc còn " +
           products::assembly::two_decimals(kMinWallMm) + " mm.";
}

Result<RingMasks> ring(const Mask& body, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel,
                       double scale, double outer_diameter, double inner_diameter, double angle_degrees,
                       double overlap, double ring_height, double body_height) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (body.size() != std::size_t{width} * height) return fail(masks::kInvalidMask);
    const std::size_t w = width, h = height;
    // Sums of whole numbers, so a row's own sums added in give the same centroid; without a branch
    // a pixel, the rows' loops run on vector registers.
    std::uint64_t count = 0, sx = 0, sy = 0;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = body.data() + y * w;
        std::uint64_t on = 0, at = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint64_t set = row[x] != 0;
            on += set;
            at += set * x;
        }
        count += on;
        sx += at;
        sy += on * y;
    }
    if (count == 0) return fail(kEmptyGeometry);
    const double cx = static_cast<double>(sx) / static_cast<double>(count);
    const double cy = static_cast<double>(sy) / static_cast<double>(count);
    const double a = angle_degrees * kPi / 180.0;
    const double ux = common::cos(a), uy = -common::sin(a);

    // The last body pixel met along the ray from the centroid.
    const double diagonal = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    double t_last = 0;
    for (std::uint64_t k = 0;; ++k) {
        const double t = static_cast<double>(k) * 0.5;
        if (!(t < diagonal)) break;
        const double qx = numeric::round_half_away(cx + t * ux);
        const double qy = numeric::round_half_away(cy + t * uy);
        if (!(qx >= 0 && qx < static_cast<double>(w) && qy >= 0 && qy < static_cast<double>(h))) break;
        if (body[static_cast<std::size_t>(qy) * w + static_cast<std::size_t>(qx)]) t_last = t;
    }

    // The wall limit is judged in millimetres, exactly as the choice of the native pipeline judges
    // it: the same test on the pixel sizes, each divided separately, can land a hair on the other
    // side of the limit and refuse a request that was accepted for this pipeline.
    if (inner_diameter > std::max(outer_diameter - 2 * kMinWallMm, 0.0)) return fail(kRingTooThin);
    const double R = outer_diameter / 2 / scale;
    const double r = inner_diameter / 2 / scale;
    const double o = std::min(overlap / scale,
                              std::max((outer_diameter - inner_diameter) / 2 - kMinWallMm, 0.0) / scale);
    const double ccx = cx + (t_last + R - o) * ux;
    const double ccy = cy + (t_last + R - o) * uy;

    // The ring's neighbourhood, the only place where the closing below may add to the body.
    const double near_radius = 2.6 * R;
    auto near = masks::disc(width, height, ccx, ccy, near_radius, cancel);
    if (!near) return fail(near.error());
    auto outer = masks::disc(width, height, ccx, ccy, R, cancel);
    if (!outer) return fail(outer.error());
    const std::size_t n = w * h;
    Mask joined(n);
    {
        const std::uint8_t* __restrict a = body.data();
        const std::uint8_t* __restrict b = outer->data();
        std::uint8_t* __restrict out = joined.data();
        for (std::size_t i = 0; i < n; ++i) out[i] = (a[i] != 0) | (b[i] != 0);
    }
    // The closing is read only where `near` is set.
    const auto [near_x0, near_x1] = disc_extent(ccx, near_radius, w);
    const auto [near_y0, near_y1] = disc_extent(ccy, near_radius, h);
    auto closed = masks::close_in_box(joined, width, height, std::max(0.8 / scale, 0.38 * R),
                                      {near_x0, near_x1, near_y0, near_y1}, cancel);
    if (!closed) return fail(closed.error());
    Mask fused(n);
    std::size_t added = 0;
    {
        const std::uint8_t* __restrict j = joined.data();
        const std::uint8_t* __restrict c = closed->data();
        const std::uint8_t* __restrict r = near->data();
        const std::uint8_t* __restrict b = body.data();
        std::uint8_t* __restrict out = fused.data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t f = (j[i] != 0) | ((c[i] != 0) & (r[i] != 0));
            out[i] = f;
            added += f & (b[i] == 0);
        }
    }
    auto hole = masks::disc(width, height, ccx, ccy, r, cancel);
    if (!hole) return fail(hole.error());

    RingMasks result;
    if (ring_height > 0.05 && ring_height < body_height - 0.05 && added >= 5) {
        result.main.resize(w * h);
        Mask own(w * h);
        for (std::size_t i = 0; i < w * h; ++i) {
            result.main[i] = body[i] && !(*hole)[i];
            own[i] = fused[i] && !body[i] && !(*hole)[i];
        }
        result.ring = std::move(own);
    } else {
        result.main.resize(w * h);
        for (std::size_t i = 0; i < w * h; ++i) result.main[i] = fused[i] && !(*hole)[i];
    }
    return result;
}

Result<std::vector<Mask>> split(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, double min_size) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (mask.size() != std::size_t{width} * height) return fail(masks::kInvalidMask);
    const std::size_t w = width, h = height;
    struct Span {
        std::size_t y, first, last;
    };
    struct Part {
        std::size_t first_span, end_span, size;
    };
    Mask taken_pixels(w * h, 0);
    std::vector<Span> spans;
    std::vector<Part> parts;
    std::vector<span_fill::Seed> stack;
    span_fill::Taken taken(cancel);
    const auto open = [&](std::size_t i) { return mask[i] != 0 && !taken_pixels[i]; };
    // The parts are found in the order of their first pixel, row by row. A colour's mask is mostly
    // unset and a part's pixels are taken once it is filled: both kinds of stretch are passed eight
    // pixels at a time.
    const std::size_t n = w * h;
    std::size_t checked_block = 0;
    for (std::size_t start = 0;;) {
        start = span_fill::run_end(mask.data(), start, n, false);
        if (start >= n) break;
        if (taken_pixels[start]) {
            start = span_fill::run_end(taken_pixels.data(), start, n, true);
            continue;
        }
        if (start / 4096 + 1 != checked_block) {
            if (cancelled(cancel)) return fail(kCancelled);
            checked_block = start / 4096 + 1;
        }
        Part part{spans.size(), 0, 0};
        const auto take = [&](std::size_t y, std::size_t first, std::size_t last) {
            span_fill::set_span(taken_pixels, w, y, first, last);
            part.size += last - first + 1;
            spans.push_back({y, first, last});
        };
        if (!span_fill::flood(w, h, start % w, start / w, open, take, stack, taken)) return fail(kCancelled);
        part.end_span = spans.size();
        parts.push_back(part);
    }
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return parts[a].size > parts[b].size; });
    std::vector<Mask> result;
    Mask rest;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const Part& part = parts[order[rank]];
        Mask* target;
        if (rank < kMaxOwnParts && static_cast<double>(part.size) >= min_size) {
            result.emplace_back(w * h, 0);
            target = &result.back();
        } else {
            if (rest.empty()) rest.assign(w * h, 0);
            target = &rest;
        }
        for (std::size_t k = part.first_span; k < part.end_span; ++k) {
            const Span& s = spans[k];
            span_fill::set_span(*target, w, s.y, s.first, s.last);
        }
    }
    if (!rest.empty()) result.push_back(std::move(rest));
    return result;
}

}  // namespace maker::keychain_masks
