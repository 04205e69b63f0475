// The one-dimensional distance transform and the majority label of a neighbour tally.
#include "maker/edit.hpp"

#include "maker/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maker::edit {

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
