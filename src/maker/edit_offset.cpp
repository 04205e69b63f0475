// The mask offset: a mask grows or shrinks by an exact Euclidean distance in pixels, in time
// linear in the canvas whatever the distance.
#include "maker/edit.hpp"

#include "maker/cancel.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace maker::edit {
namespace {

constexpr std::uint32_t kMaxSide = 4096;

// The runs of sites (set pixels when growing, unset ones when shrinking) of every row: the runs
// of row y are first[row_start[y]] ... first[row_start[y + 1] - 1], each to last[] inclusive.
struct Runs {
    std::vector<std::uint32_t> row_start;
    std::vector<std::uint16_t> first, last;
};

// Nothing once there are more than `most` runs: the passes over every pixel are then cheaper.
std::optional<Runs> sites_by_runs(const contours::Mask& mask, std::size_t w, std::size_t h, bool grow,
                                  std::size_t most) {
    Runs runs;
    runs.row_start.reserve(h + 1);
    for (std::size_t y = 0; y < h; ++y) {
        if (runs.first.size() > most) return std::nullopt;
        runs.row_start.push_back(static_cast<std::uint32_t>(runs.first.size()));
        const std::uint8_t* row = mask.data() + y * w;
        std::size_t x = 0;
        while (x < w) {
            x = span_fill::run_end(row, x, w, !grow);
            if (x == w) break;
            const std::size_t from = x;
            x = span_fill::run_end(row, x, w, grow);
            runs.first.push_back(static_cast<std::uint16_t>(from));
            runs.last.push_back(static_cast<std::uint16_t>(x - 1));
        }
    }
    runs.row_start.push_back(static_cast<std::uint32_t>(runs.first.size()));
    if (runs.first.size() > most) return std::nullopt;
    return runs;
}

// The runs of the rows top..bottom, each widened by its reach from row y and clipped to the row's
// `wide` columns, sorted: columns [first, end). The spans that reach the first or the last column
// (the outside of a picture, row after row, when a mask shrinks) are each held by the longest of
// them, so only that one is kept and the sort sees the few others.
void widened_spans(const Runs& runs, const std::vector<std::int32_t>& reach, std::size_t y, std::size_t top,
                   std::size_t bottom, std::int64_t wide, std::vector<std::pair<std::int64_t, std::int64_t>>& spans) {
    spans.clear();
    std::int64_t head_end = -1, tail_first = wide + 1;
    for (std::size_t r = top; r <= bottom; ++r) {
        const std::int64_t k = reach[r > y ? r - y : y - r];
        for (std::uint32_t i = runs.row_start[r]; i < runs.row_start[r + 1]; ++i) {
            const std::int64_t first = std::max<std::int64_t>(runs.first[i] - k, 0);
            const std::int64_t end = std::min<std::int64_t>(runs.last[i] + k + 1, wide);
            if (first == 0) head_end = std::max(head_end, end);
            else if (end == wide) tail_first = std::min(tail_first, first);
            else spans.emplace_back(first, end);
        }
    }
    if (head_end >= 0) spans.emplace_back(0, head_end);
    if (tail_first <= wide) spans.emplace_back(tail_first, wide);
    std::sort(spans.begin(), spans.end());
}

// A pixel is covered when a run of sites g rows away, widened by reach[g] on both sides, holds it:
// the nearest site of a run to any column is its end or the column itself. A row near few runs
// takes their widened spans sorted and merged, each written once; near many, a count of the spans
// open at each column.
template <bool Grow>
bool by_runs(const contours::Mask& mask, std::size_t w, std::size_t h, const common::CancelFlag& cancel,
             const std::vector<std::int32_t>& reach, std::size_t far, const Runs& runs, contours::Mask& result) {
    std::vector<std::int32_t> change(w + 1);
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // columns [first, end)
    const auto wide = static_cast<std::int64_t>(w);
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return false;
        const std::size_t top = y + 1 >= far ? y + 1 - far : 0, bottom = std::min(h - 1, y + far - 1);
        const std::uint8_t* row = mask.data() + y * w;
        std::uint8_t* out = result.data() + y * w;
        if (std::size_t{runs.row_start[bottom + 1] - runs.row_start[top]} * 16 <= w) {
            widened_spans(runs, reach, y, top, bottom, wide, spans);
            if (Grow) std::fill(out, out + w, std::uint8_t{0});
            else
                for (std::size_t x = 0; x < w; ++x) out[x] = row[x] != 0;
            const std::uint8_t covered = Grow ? 1 : 0;
            std::int64_t first = 0, end = 0;  // the merged span being gathered
            for (const auto& [a, b] : spans) {
                if (a > end) {
                    std::fill(out + first, out + end, covered);
                    first = a;
                }
                end = std::max(end, b);
            }
            std::fill(out + first, out + end, covered);
            continue;
        }
        std::fill(change.begin(), change.end(), 0);
        for (std::size_t r = top; r <= bottom; ++r) {
            const std::int64_t k = reach[r > y ? r - y : y - r];
            for (std::uint32_t i = runs.row_start[r]; i < runs.row_start[r + 1]; ++i) {
                ++change[static_cast<std::size_t>(std::max<std::int64_t>(runs.first[i] - k, 0))];
                --change[static_cast<std::size_t>(std::min<std::int64_t>(runs.last[i] + k + 1, wide))];
            }
        }
        std::int32_t depth = 0;
        for (std::size_t x = 0; x < w; ++x) {
            depth += change[x];
            out[x] = Grow ? depth > 0 : (row[x] != 0 && depth == 0);
        }
    }
    return true;
}

// Gap counters in bytes when the distance allows. Then the gaps below each pixel are kept in the
// result itself, each row read before it is overwritten: the one buffer of the call is the
// result, which matters as much as the arithmetic on a large canvas (first touches of fresh
// memory cost more than the passes over it).
template <typename Gap, bool Grow>
bool offset_into(const contours::Mask& mask, std::size_t w, std::size_t h, const common::CancelFlag& cancel,
                 const std::vector<std::int32_t>& reach, Gap cap, contours::Mask& result) {
    const auto site = [](std::uint8_t v) { return Grow ? v != 0 : v == 0; };
    const auto step = [cap](Gap g) { return g < cap ? static_cast<Gap>(g + 1) : cap; };
    // Gap to the nearest site at or below each pixel, clamped to `cap`, from the bottom row up.
    std::vector<Gap> own;
    Gap* below;
    if constexpr (sizeof(Gap) == 1) {
        below = result.data();
    } else {
        own.resize(w * h);
        below = own.data();
    }
    for (std::size_t y = h; y-- > 0;) {
        if (cancelled(cancel)) return false;
        const std::uint8_t* row = mask.data() + y * w;
        Gap* out = below + y * w;
        if (y + 1 == h) {
            for (std::size_t x = 0; x < w; ++x) out[x] = site(row[x]) ? Gap{0} : cap;
        } else {
            const Gap* next = out + w;
            for (std::size_t x = 0; x < w; ++x) out[x] = site(row[x]) ? Gap{0} : step(next[x]);
        }
    }
    std::vector<Gap> above(w, cap);
    std::vector<std::int32_t> from(w);
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return false;
        const std::uint8_t* row = mask.data() + y * w;
        const Gap* low = below + y * w;
        std::uint8_t* out = result.data() + y * w;
        Gap nearest = cap;
        for (std::size_t x = 0; x < w; ++x) {
            const Gap a = site(row[x]) ? Gap{0} : step(above[x]);
            above[x] = a;
            const Gap g = std::min(a, low[x]);
            nearest = std::min(nearest, g);
            from[x] = reach[g];
        }
        if (nearest == cap) {
            // No site near this row: nothing grows into it, nothing of it is shrunk away.
            if (Grow) std::fill(out, out + w, std::uint8_t{0});
            else
                for (std::size_t x = 0; x < w; ++x) out[x] = row[x] != 0;
            continue;
        }
        // Covered from the left: some x' <= x reaches x' + reach >= x; from the right: some x' >= x
        // reaches x' - reach <= x. A column without a near site has reach -1 and covers nothing.
        std::int64_t right_end = -1;
        for (std::size_t x = 0; x < w; ++x) {
            right_end = std::max<std::int64_t>(right_end, static_cast<std::int64_t>(x) + from[x]);
            out[x] = right_end >= static_cast<std::int64_t>(x);
        }
        std::int64_t left_end = static_cast<std::int64_t>(w);
        for (std::size_t x = w; x-- > 0;) {
            left_end = std::min<std::int64_t>(left_end, static_cast<std::int64_t>(x) - from[x]);
            const bool covered = out[x] || left_end <= static_cast<std::int64_t>(x);
            out[x] = Grow ? covered : (row[x] != 0 && !covered);
        }
    }
    return true;
}

// A pixel lies within the distance of a site when some column x' holds a site whose vertical gap
// g gives (x - x')^2 + g^2 <= distance^2, squared integers compared exactly as the parabola
// envelope of the squared distance transform compares them. So each column needs only its nearest
// vertical gap, and a gap g within the distance reaches reach[g] columns either side: no grid of
// distances is built. `far` is the first gap beyond the distance; larger gaps are clamped to it.
std::vector<std::int32_t> reaches(double distance, std::uint32_t width, std::uint32_t height, std::size_t& far) {
    const double limit = distance * distance;
    far = 0;
    while (far < height && static_cast<double>(far) * static_cast<double>(far) <= limit) ++far;
    std::vector<std::int32_t> reach(far + 1, -1);
    for (std::size_t g = 0; g < far; ++g) {
        const double g2 = static_cast<double>(g) * static_cast<double>(g);
        auto k = static_cast<std::int64_t>(std::sqrt(limit - g2));
        while (k > 0 && static_cast<double>(k) * static_cast<double>(k) + g2 > limit) --k;
        while (k < std::int64_t{width} && static_cast<double>(k + 1) * static_cast<double>(k + 1) + g2 <= limit) ++k;
        reach[g] = static_cast<std::int32_t>(std::min<std::int64_t>(k, width));
    }
    return reach;
}

bool valid(const contours::Mask& mask, std::uint32_t width, std::uint32_t height, double distance) {
    return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide &&
           mask.size() == std::size_t{width} * height && std::isfinite(distance) &&
           std::fabs(distance) <= 2.0 * std::max(width, height);
}

}  // namespace

Result<Done> offset_within(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                           const common::CancelFlag& cancel, double distance, const contours::Band& band,
                           contours::Mask& result) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!valid(mask, width, height, distance) || &result == &mask || result.size() != mask.size() ||
        band.row_start.size() != std::size_t{height} + 1)
        return fail(kInvalidMask);
    const std::size_t w = width, h = height;
    const auto spans_of = [&](std::size_t y, auto&& each) {
        for (std::uint32_t k = band.row_start[y]; k < band.row_start[y + 1]; ++k) {
            const std::size_t first = band.first[k], last = std::min<std::size_t>(band.last[k], w - 1);
            if (first <= last) each(first, last);
        }
    };
    if (distance == 0) {
        for (std::size_t y = 0; y < h; ++y)
            spans_of(y, [&](std::size_t a, std::size_t b) {
                std::copy(mask.begin() + y * w + a, mask.begin() + y * w + b + 1, result.begin() + y * w + a);
            });
        return Done{};
    }
    std::size_t far = 0;
    const std::vector<std::int32_t> reach = reaches(distance, width, height, far);
    const bool grow = distance > 0;
    const Runs runs = *sites_by_runs(mask, w, h, grow, w * h);
    // Row by row, the widened runs of the rows within reach, sorted and merged; each pixel of the
    // band's spans is covered when a merged span holds it, as in the passes over every pixel.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans, merged;  // columns [first, end)
    const auto wide = static_cast<std::int64_t>(w);
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        if (band.row_start[y] == band.row_start[y + 1]) continue;
        const std::size_t top = y + 1 >= far ? y + 1 - far : 0, bottom = std::min(h - 1, y + far - 1);
        widened_spans(runs, reach, y, top, bottom, wide, spans);
        merged.clear();
        for (const auto& [a, b] : spans) {
            if (!merged.empty() && a <= merged.back().second) merged.back().second = std::max(merged.back().second, b);
            else merged.emplace_back(a, b);
        }
        const std::uint8_t* row = mask.data() + y * w;
        std::uint8_t* out = result.data() + y * w;
        // Each band span is first what an uncovered pixel gives (unset when growing, the mask when
        // shrinking), and then the merged spans that meet it are written over it.
        std::size_t m = 0;
        const std::uint8_t covered = grow ? 1 : 0;
        spans_of(y, [&](std::size_t a, std::size_t b) {
            if (grow) std::fill(out + a, out + b + 1, std::uint8_t{0});
            else
                for (std::size_t x = a; x <= b; ++x) out[x] = row[x] != 0;
            const auto first = static_cast<std::int64_t>(a), end = static_cast<std::int64_t>(b) + 1;
            while (m < merged.size() && merged[m].second <= first) ++m;
            for (std::size_t k = m; k < merged.size() && merged[k].first < end; ++k)
                std::fill(out + std::max(merged[k].first, first), out + std::min(merged[k].second, end), covered);
        });
    }
    return Done{};
}

Result<contours::Mask> offset(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                              const common::CancelFlag& cancel, double distance) {
    contours::Mask result;
    if (auto done = offset_into(mask, width, height, cancel, distance, result); !done) return fail(done.error());
    return result;
}

Result<Done> offset_into(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                         const common::CancelFlag& cancel, double distance, contours::Mask& result) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (!valid(mask, width, height, distance) || &result == &mask) return fail(kInvalidMask);
    if (distance == 0) {
        result.assign(mask.begin(), mask.end());
        return Done{};
    }
    const std::size_t w = width, h = height;
    std::size_t far = 0;
    const std::vector<std::int32_t> reach = reaches(distance, width, height, far);
    // Every pixel of the result is written below, so the caller's old contents need no clearing.
    result.resize(w * h);
    const bool grow = distance > 0;
    // Each output row unites the widened runs of 2 far - 1 rows around it: cheaper than the
    // passes over every pixel for outlines of a few runs a row, dearer for noise at large distances.
    const std::optional<Runs> runs = sites_by_runs(mask, w, h, grow, w * h / (2 * far - 1));
    bool done;
    if (runs) {
        done = grow ? by_runs<true>(mask, w, h, cancel, reach, far, *runs, result)
                    : by_runs<false>(mask, w, h, cancel, reach, far, *runs, result);
    } else if (far < 255) {
        const auto cap = static_cast<std::uint8_t>(far);
        done = grow ? offset_into<std::uint8_t, true>(mask, w, h, cancel, reach, cap, result)
                    : offset_into<std::uint8_t, false>(mask, w, h, cancel, reach, cap, result);
    } else {
        const auto cap = static_cast<std::uint16_t>(far);
        done = grow ? offset_into<std::uint16_t, true>(mask, w, h, cancel, reach, cap, result)
                    : offset_into<std::uint16_t, false>(mask, w, h, cancel, reach, cap, result);
    }
    if (!done) return fail(kCancelled);
    return Done{};
}

}  // namespace maker::edit
