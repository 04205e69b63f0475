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

Result<RingMasks> ring(Mask body, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel,
                       double scale, double outer_diameter, double inner_diameter, double angle_degrees,
                       double overlap, double ring_height, double body_height) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (body.size() != std::size_t{width} * height) return fail(masks::kInvalidMask);
    const std::size_t w = width, h = height;
    // Sums of whole numbers, so a row's own sums added in give the same centroid; without a branch
    // a pixel, the rows' loops run on vector registers. The same pass leaves every pixel of the
    // body 0 or 1, as the main mask outside the ring's box is the body's own pixels.
    std::uint64_t count = 0, sx = 0, sy = 0;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = body.data() + y * w;
        std::uint64_t on = 0, at = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t set = row[x] != 0;
            row[x] = set;
            on += set;
            at += std::uint64_t{set} * x;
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

    // The ring's neighbourhood, the only place where the closing below may add to the body. The
    // ring's discs lie inside it (its radius is 2.6 R), so outside its box the joined and closed
    // body is the body itself: every step past it is worked out on the box (and the closing's
    // window around it), not on the whole canvas.
    const double near_radius = 2.6 * R;
    const auto [near_x0, near_x1] = disc_extent(ccx, near_radius, w);
    const auto [near_y0, near_y1] = disc_extent(ccy, near_radius, h);
    const masks::Box box{near_x0, near_x1, near_y0, near_y1};
    const std::size_t box_n = masks::box_pixels(box);
    Mask near(box_n, 0), outer(box_n, 0), hole(box_n, 0);
    if (auto drawn = masks::add_disc_in_box(near, box, width, height, ccx, ccy, near_radius, cancel); !drawn)
        return fail(drawn.error());
    if (auto drawn = masks::add_disc_in_box(outer, box, width, height, ccx, ccy, R, cancel); !drawn)
        return fail(drawn.error());
    const double radius = std::max(0.8 / scale, 0.38 * R);
    // The body and the ring's disc joined on the closing's window around the box (the whole canvas
    // for a box off the canvas, whose closing is then read nowhere).
    const masks::Box window = box_n > 0 ? masks::closing_window(box, width, height, radius)
                                        : masks::Box{0, w - 1, 0, h - 1};
    const std::size_t cw = window.x1 - window.x0 + 1, ch = window.y1 - window.y0 + 1;
    Mask joined(cw * ch);
    for (std::size_t y = 0; y < ch; ++y)
        std::copy_n(body.data() + (window.y0 + y) * w + window.x0, cw, joined.data() + y * cw);
    if (box_n > 0) {
        const std::size_t bw = box.x1 - box.x0 + 1;
        for (std::size_t y = box.y0; y <= box.y1; ++y) {
            const std::uint8_t* from = outer.data() + (y - box.y0) * bw;
            std::uint8_t* to = joined.data() + (y - window.y0) * cw + (box.x0 - window.x0);
            for (std::size_t x = 0; x < bw; ++x) to[x] = (to[x] != 0) | (from[x] != 0);
        }
    }
    auto closed = masks::close(joined, static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch), radius, cancel);
    if (!closed) return fail(closed.error());
    if (auto drawn = masks::add_disc_in_box(hole, box, width, height, ccx, ccy, r, cancel); !drawn)
        return fail(drawn.error());

    // Within the box: what the closing adds near the ring (`fused`), less the hole.
    const bool own_ring = ring_height > 0.05 && ring_height < body_height - 0.05;
    std::size_t added = 0;
    Mask fused_box(box_n);
    if (box_n > 0) {
        const std::size_t bw = box.x1 - box.x0 + 1;
        for (std::size_t y = box.y0; y <= box.y1; ++y) {
            const std::size_t at = (y - window.y0) * cw + (box.x0 - window.x0);
            const std::uint8_t* __restrict j = joined.data() + at;
            const std::uint8_t* __restrict c = closed->data() + at;
            const std::uint8_t* __restrict n = near.data() + (y - box.y0) * bw;
            const std::uint8_t* __restrict b = body.data() + y * w + box.x0;
            std::uint8_t* __restrict out = fused_box.data() + (y - box.y0) * bw;
            for (std::size_t x = 0; x < bw; ++x) {
                const std::uint8_t f = (j[x] != 0) | ((c[x] != 0) & (n[x] != 0));
                out[x] = f;
                added += f & (b[x] == 0);
            }
        }
    }

    RingMasks result;
    const bool apart = own_ring && added >= 5;
    if (apart) result.ring = Mask(w * h, 0);
    result.main = std::move(body);
    if (box_n > 0) {
        const std::size_t bw = box.x1 - box.x0 + 1;
        for (std::size_t y = box.y0; y <= box.y1; ++y) {
            const std::uint8_t* f = fused_box.data() + (y - box.y0) * bw;
            const std::uint8_t* o = hole.data() + (y - box.y0) * bw;
            std::uint8_t* main = result.main.data() + y * w + box.x0;
            std::uint8_t* own = apart ? result.ring->data() + y * w + box.x0 : nullptr;
            for (std::size_t x = 0; x < bw; ++x) {
                const bool b = main[x] != 0;
                if (apart) own[x] = f[x] && !b && !o[x];
                main[x] = (apart ? b : f[x] != 0) && !o[x];
            }
        }
    }
    return result;
}

namespace {

// `split`, handing back `own` (the mask's own memory, or nullptr) as the one mask of a mask that is
// one part.
Result<std::vector<Mask>> split_parts(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                      const common::CancelFlag& cancel, double min_size, Mask* own) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (mask.size() != std::size_t{width} * height) return fail(masks::kInvalidMask);
    const std::size_t w = width, h = height;
    struct Span {
        std::size_t y, first, last;
    };
    struct Part {
        std::size_t first_span, end_span, size;
    };
    const std::size_t n = w * h;
    // The pixels taken into a part are marked on the rows from the mask's first set pixel to its
    // last only: a colour's mask is mostly unset.
    const std::size_t first_set = span_fill::run_end(mask.data(), 0, n, false);
    std::size_t end_set = n;
    while (end_set >= first_set + 8 && span_fill::eight(mask.data() + end_set - 8) == 0) end_set -= 8;
    while (end_set > first_set && mask[end_set - 1] == 0) --end_set;
    const std::size_t base = first_set < n ? first_set / w * w : 0;
    Mask taken_rows(first_set < n ? ((end_set - 1) / w + 1) * w - base : 0, 0);
    const auto taken_pixel = [&](std::size_t i) -> std::uint8_t& { return taken_rows[i - base]; };
    std::vector<Span> spans;
    std::vector<Part> parts;
    std::vector<span_fill::Seed> stack;
    span_fill::Taken taken(cancel);
    const auto open = [&](std::size_t i) { return mask[i] != 0 && !taken_pixel(i); };
    // The parts are found in the order of their first pixel, row by row. A colour's mask is mostly
    // unset and a part's pixels are taken once it is filled: both kinds of stretch are passed eight
    // pixels at a time.
    std::size_t checked_block = 0;
    for (std::size_t start = first_set;;) {
        start = span_fill::run_end(mask.data(), start, end_set, false);
        if (start >= end_set) break;
        if (taken_pixel(start)) {
            start = base + span_fill::run_end(taken_rows.data(), start - base, end_set - base, true);
            continue;
        }
        if (start / 4096 + 1 != checked_block) {
            if (cancelled(cancel)) return fail(kCancelled);
            checked_block = start / 4096 + 1;
        }
        Part part{spans.size(), 0, 0};
        const auto take = [&](std::size_t y, std::size_t first, std::size_t last) {
            std::fill_n(&taken_pixel(y * w + first), last - first + 1, std::uint8_t{1});
            part.size += last - first + 1;
            spans.push_back({y, first, last});
        };
        if (!span_fill::flood(w, h, start % w, start / w, open, take, stack, taken)) return fail(kCancelled);
        part.end_span = spans.size();
        parts.push_back(part);
    }
    std::vector<Mask> result;
    // One part is the whole mask, whether it has a mask of its own or is the remainder.
    if (own != nullptr && parts.size() == 1) {
        std::uint8_t* const pixels = own->data();
        for (std::size_t i = first_set; i < end_set; ++i) pixels[i] = pixels[i] != 0;
        result.push_back(std::move(*own));
        return result;
    }
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return parts[a].size > parts[b].size; });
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

}  // namespace

Result<std::vector<Mask>> split(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, double min_size) {
    return split_parts(mask, width, height, cancel, min_size, nullptr);
}

Result<std::vector<Mask>> split(Mask&& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, double min_size) {
    return split_parts(mask, width, height, cancel, min_size, &mask);
}

}  // namespace maker::keychain_masks
