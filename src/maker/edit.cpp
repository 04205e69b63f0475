#include "maker/edit.hpp"

#include "maker/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maker::edit {
namespace {

constexpr std::uint32_t kMaxSide = 4096;

}  // namespace

// The lower envelope of the parabolas (q - p)^2 + f[p]: v holds the positions of the parabolas
// on the envelope and z the boundaries between them.
std::vector<double> edt1d(const std::vector<double>& f) {
    const std::size_t n = f.size();
    std::vector<double> d(n);
    if (n == 0) return d;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::size_t> v(n);
    std::vector<double> z(n + 1);
    std::size_t k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (std::size_t q = 1; q < n; ++q) {
        const double dq = static_cast<double>(q);
        for (;;) {
            const double p = static_cast<double>(v[k]);
            const double s = ((f[q] + dq * dq) - (f[v[k]] + p * p)) / (2 * dq - 2 * p);
            if (s <= z[k] && k > 0) {
                --k;
                continue;
            }
            if (s <= z[k]) {
                // The new parabola lies below the only one left everywhere.
                v[0] = q;
                z[0] = -inf;
                z[1] = inf;
                break;
            }
            ++k;
            v[k] = q;
            z[k] = s;
            z[k + 1] = inf;
            break;
        }
    }
    k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        const double dq = static_cast<double>(q);
        while (z[k + 1] < dq) ++k;
        const double e = dq - static_cast<double>(v[k]);
        d[q] = e * e + f[v[k]];
    }
    return d;
}

namespace {

// Gap counters in bytes when the distance allows: half the memory traffic of the column pass.
template <typename Gap, bool Grow>
bool offset_into(const contours::Mask& mask, std::size_t w, std::size_t h, const common::CancelFlag& cancel,
                 const std::vector<std::int32_t>& reach, Gap cap, contours::Mask& result) {
    const auto site = [](std::uint8_t v) { return Grow ? v != 0 : v == 0; };
    const auto step = [cap](Gap g) { return g < cap ? static_cast<Gap>(g + 1) : cap; };
    // Gap to the nearest site at or below each pixel, clamped to `cap`, from the bottom row up.
    std::vector<Gap> below(w * h);
    for (std::size_t y = h; y-- > 0;) {
        if (cancelled(cancel)) return false;
        const std::uint8_t* row = mask.data() + y * w;
        Gap* out = below.data() + y * w;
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
        const Gap* low = below.data() + y * w;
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

}  // namespace

Result<contours::Mask> offset(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                              const common::CancelFlag& cancel, double distance) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        mask.size() != std::size_t{width} * height || !std::isfinite(distance) ||
        std::fabs(distance) > 2.0 * std::max(width, height))
        return fail(kInvalidMask);
    if (distance == 0) return mask;
    const std::size_t w = width, h = height;
    const double limit = distance * distance;
    // A pixel lies within the distance of a site when some column x' holds a site whose vertical
    // gap g gives (x - x')^2 + g^2 <= distance^2, squared integers compared exactly as the parabola
    // envelope of the squared distance transform compares them. So each column needs only its
    // nearest vertical gap, and a gap g within the distance reaches reach[g] columns either side:
    // no grid of distances is built, and the row pass is two running extremes.
    std::size_t far = 0;  // the first gap beyond the distance; larger gaps are clamped to it
    while (far < h && static_cast<double>(far) * static_cast<double>(far) <= limit) ++far;
    std::vector<std::int32_t> reach(far + 1, -1);
    for (std::size_t g = 0; g < far; ++g) {
        const double g2 = static_cast<double>(g) * static_cast<double>(g);
        auto k = static_cast<std::int64_t>(std::sqrt(limit - g2));
        while (k > 0 && static_cast<double>(k) * static_cast<double>(k) + g2 > limit) --k;
        while (k < std::int64_t{width} && static_cast<double>(k + 1) * static_cast<double>(k + 1) + g2 <= limit) ++k;
        reach[g] = static_cast<std::int32_t>(std::min<std::int64_t>(k, width));
    }
    contours::Mask result(w * h);
    const bool grow = distance > 0;
    bool done;
    if (far < 255) {
        const auto cap = static_cast<std::uint8_t>(far);
        done = grow ? offset_into<std::uint8_t, true>(mask, w, h, cancel, reach, cap, result)
                    : offset_into<std::uint8_t, false>(mask, w, h, cancel, reach, cap, result);
    } else {
        const auto cap = static_cast<std::uint16_t>(far);
        done = grow ? offset_into<std::uint16_t, true>(mask, w, h, cancel, reach, cap, result)
                    : offset_into<std::uint16_t, false>(mask, w, h, cancel, reach, cap, result);
    }
    if (!done) return fail(kCancelled);
    return result;
}

std::optional<std::int16_t> most(const Tally& tally) {
    if (tally.empty()) return std::nullopt;
    Tally sorted = tally;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const bool an = a.first < 0, bn = b.first < 0;
        if (an != bn) return bn;
        if (an) return false;
        return a.first < b.first;
    });
    auto best = sorted.front();
    for (const auto& entry : sorted)
        if (entry.second > best.second) best = entry;
    return best.first;
}

}  // namespace maker::edit
