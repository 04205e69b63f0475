#include "maker/edit.hpp"

#include "maker/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maker::edit {
namespace {

constexpr double kFar = 1e12;
constexpr std::uint32_t kMaxSide = 4096;

// The envelope over f[0], f[stride], ... (n values) written to out with the same stride; v and z
// are scratch of at least n and n + 1 entries.
void envelope(const double* f, double* out, std::size_t n, std::size_t stride, std::vector<std::size_t>& v,
              std::vector<double>& z, std::vector<double>& copy) {
    if (n == 0) return;
    copy.resize(n);
    for (std::size_t i = 0; i < n; ++i) copy[i] = f[i * stride];
    const double inf = std::numeric_limits<double>::infinity();
    v.resize(n);
    z.resize(n + 1);
    std::size_t k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (std::size_t q = 1; q < n; ++q) {
        const double dq = static_cast<double>(q);
        for (;;) {
            const double p = static_cast<double>(v[k]);
            const double s = ((copy[q] + dq * dq) - (copy[v[k]] + p * p)) / (2 * dq - 2 * p);
            if (s <= z[k] && k > 0) {
                --k;
                continue;
            }
            if (s <= z[k]) {
                // Only the first parabola is left and the new one lies below it everywhere.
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
        const double d = dq - static_cast<double>(v[k]);
        out[q * stride] = d * d + copy[v[k]];
    }
}

}  // namespace

std::vector<double> edt1d(const std::vector<double>& f) {
    std::vector<double> out(f.size());
    std::vector<std::size_t> v;
    std::vector<double> z, copy;
    envelope(f.data(), out.data(), f.size(), 1, v, z, copy);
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
    std::vector<double> grid(w * h);
    // Column pass. Its input holds only 0 and the far value, so the envelope of a column is the
    // squared distance to the nearest site in it (far when there is none): two linear scans give
    // the same values as the parabola envelope.
    std::vector<std::int64_t> last(w, -1);
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint8_t* row = mask.data() + y * w;
        double* out = grid.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const bool site = grow ? row[x] != 0 : row[x] == 0;
            if (site) last[x] = static_cast<std::int64_t>(y);
            if (last[x] < 0) {
                out[x] = kFar;
            } else {
                const double d = static_cast<double>(static_cast<std::int64_t>(y) - last[x]);
                out[x] = d * d;
            }
        }
    }
    std::fill(last.begin(), last.end(), -1);
    for (std::size_t yy = h; yy-- > 0;) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint8_t* row = mask.data() + yy * w;
        double* out = grid.data() + yy * w;
        for (std::size_t x = 0; x < w; ++x) {
            const bool site = grow ? row[x] != 0 : row[x] == 0;
            if (site) last[x] = static_cast<std::int64_t>(yy);
            if (last[x] >= 0) {
                const double d = static_cast<double>(last[x] - static_cast<std::int64_t>(yy));
                out[x] = std::min(out[x], d * d);
            }
        }
    }
    std::vector<std::size_t> v;
    std::vector<double> z, copy;
    for (std::size_t y = 0; y < h; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        double* row = grid.data() + y * w;
        envelope(row, row, w, 1, v, z, copy);
    }
    const double limit = distance * distance;
    contours::Mask result(w * h, 0);
    for (std::size_t i = 0; i < w * h; ++i)
        result[i] = grow ? grid[i] <= limit : (mask[i] != 0 && grid[i] > limit);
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
