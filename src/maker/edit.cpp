#include "maker/edit.hpp"

#include "maker/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maker::edit {
namespace {

constexpr double kFar = 1e12;
constexpr std::uint32_t kMaxSide = 4096;

// The lower envelope of the parabolas (q - p)^2 + f[p] over the row, written back in place; v, fv
// and z are scratch. With `sparse`, parabolas at or above the far value are left out: wherever a
// nearer one exists they never win (every finite value and squared span stays below 1e12 on a
// 4096-pixel side), and a row without any finite value is left as it is. Leaving them out also
// keeps the intersections free of the far value's rounding.
void envelope(double* f, std::size_t n, bool sparse, std::vector<std::int32_t>& v, std::vector<double>& fv,
              std::vector<double>& z) {
    if (n == 0) return;
    const double inf = std::numeric_limits<double>::infinity();
    v.resize(n);
    fv.resize(n);
    z.resize(n + 1);
    std::size_t q0 = 0;
    if (sparse) {
        while (q0 < n && f[q0] >= kFar) ++q0;
        if (q0 == n) return;
    }
    std::size_t k = 0;
    v[0] = static_cast<std::int32_t>(q0);
    fv[0] = f[q0];
    z[0] = -inf;
    z[1] = inf;
    for (std::size_t q = q0 + 1; q < n; ++q) {
        const double fq = f[q];
        if (sparse && fq >= kFar) continue;
        const double dq = static_cast<double>(q);
        const double a = fq + dq * dq;
        for (;;) {
            const double p = static_cast<double>(v[k]);
            const double s = (a - (fv[k] + p * p)) / (2 * dq - 2 * p);
            if (s <= z[k]) {
                if (k > 0) {
                    --k;
                    continue;
                }
                // The new parabola lies below the only one left everywhere.
                v[0] = static_cast<std::int32_t>(q);
                fv[0] = fq;
                z[0] = -inf;
                z[1] = inf;
                break;
            }
            ++k;
            v[k] = static_cast<std::int32_t>(q);
            fv[k] = fq;
            z[k] = s;
            z[k + 1] = inf;
            break;
        }
    }
    k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        const double dq = static_cast<double>(q);
        while (z[k + 1] < dq) ++k;
        const double d = dq - static_cast<double>(v[k]);
        f[q] = d * d + fv[k];
    }
}

}  // namespace

std::vector<double> edt1d(const std::vector<double>& f) {
    std::vector<double> out = f;
    std::vector<std::int32_t> v;
    std::vector<double> fv, z;
    envelope(out.data(), out.size(), false, v, fv, z);
    return out;
}

Result<contours::Mask> offset(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                              const common::CancelFlag& cancel, double distance) {
    if (cancelled(cancel)) return fail(kCancelled);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        mask.size() != std::size_t{width} * height || !std::isfinite(distance) ||
        std::fabs(distance) > 2.0 * std::max(width, height))
        return fail(kInvalidMask);
    if (distance == 0) return mask;
    const bool grow = distance > 0;
    const std::size_t w = width, h = height;
    // Column pass. Its input holds only 0 and the far value, so the envelope of a column is the
    // squared distance to the nearest site in it (far when there is none): two linear scans give
    // the same values as the parabola envelope. Only the distance is kept, in 16 bits, which keeps
    // the working memory of a 4096-pixel canvas small.
    constexpr std::uint16_t kNone = 0xffff;
    std::vector<std::uint16_t> column(w * h);
    std::vector<std::uint16_t> gap(w, kNone);
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint8_t* row = mask.data() + y * w;
        std::uint16_t* out = column.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const bool site = grow ? row[x] != 0 : row[x] == 0;
            if (site) gap[x] = 0;
            else if (gap[x] != kNone) ++gap[x];
            out[x] = gap[x];
        }
    }
    std::fill(gap.begin(), gap.end(), kNone);
    for (std::size_t yy = h; yy-- > 0;) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint8_t* row = mask.data() + yy * w;
        std::uint16_t* out = column.data() + yy * w;
        for (std::size_t x = 0; x < w; ++x) {
            const bool site = grow ? row[x] != 0 : row[x] == 0;
            if (site) gap[x] = 0;
            else if (gap[x] != kNone) ++gap[x];
            out[x] = std::min(out[x], gap[x]);
        }
    }
    std::vector<std::int32_t> v;
    std::vector<double> fv, z, line(w);
    const double limit = distance * distance;
    contours::Mask result(w * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint16_t* in = column.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const double d = in[x];
            line[x] = in[x] == kNone ? kFar : d * d;
        }
        envelope(line.data(), w, true, v, fv, z);
        const std::uint8_t* row = mask.data() + y * w;
        std::uint8_t* out = result.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) out[x] = grow ? line[x] <= limit : (row[x] != 0 && line[x] > limit);
    }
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
