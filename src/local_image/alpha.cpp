#include "local_image/alpha.hpp"

#include <algorithm>
#include <memory>

namespace local_image {

namespace {

constexpr double kFar = 1e20;  // no site here; as a boundary, an unbounded end

// The lower envelope over caller-owned buffers (d, nearest and v of n entries, z of n + 1), so the
// passes over a picture allocate nothing per line.
void edt_into(const double* f, std::size_t n, double* d, std::size_t* nearest, std::size_t* v, double* z) {
    std::size_t k = 0;
    v[0] = 0;
    z[0] = -kFar;
    z[1] = kFar;
    const auto crossing = [&](std::size_t q, std::size_t p) {
        const double qd = static_cast<double>(q), pd = static_cast<double>(p);
        return ((f[q] + qd * qd) - (f[p] + pd * pd)) / (2 * qd - 2 * pd);
    };
    for (std::size_t q = 1; q < n; ++q) {
        double s = crossing(q, v[k]);
        // The previous parabola goes when the crossing lies at or before its own boundary.
        while (s <= z[k]) {
            --k;
            s = crossing(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kFar;
    }
    k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        // A position on a boundary stays with the parabola before it.
        while (z[k + 1] < static_cast<double>(q)) ++k;
        const double dq = static_cast<double>(q) - static_cast<double>(v[k]);
        d[q] = dq * dq + f[v[k]];
        nearest[q] = v[k];
    }
}

}  // namespace

Envelope edt(std::span<const double> f) {
    const std::size_t n = f.size();
    Envelope out{std::vector<double>(n), std::vector<std::size_t>(n)};
    std::vector<std::size_t> v(n);
    std::vector<double> z(n + 1);
    edt_into(f.data(), n, out.distance.data(), out.index.data(), v.data(), z.data());
    return out;
}

PreparedAlpha prepare_alpha(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba) {
    const std::size_t pixels = width * height;
    bool all_zero = true, all_opaque = true, any_site = false;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t a = rgba[i * 4 + 3];
        all_zero = all_zero && a == 0;
        all_opaque = all_opaque && a == 255;
        any_site = any_site || a >= 128;
    }
    PreparedAlpha out;
    if (all_zero || all_opaque || !any_site) {
        out.colour.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
        out.all_transparent = all_zero;
        return out;
    }

    // Column pass: squared distance to the nearest site of the column (D) and that site's row (R),
    // both stored column after column so that each column's line is contiguous. Work buffers are
    // left uninitialised: every entry is written before it is read.
    const std::size_t longest = std::max(width, height);
    std::vector<double> line(longest), d(longest), z(longest + 1);
    std::vector<std::size_t> near(longest), v(longest);
    std::unique_ptr<float[]> column_distance(new float[pixels]);
    std::unique_ptr<std::uint32_t[]> column_row(new std::uint32_t[pixels]);
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 0; y < height; ++y) line[y] = rgba[(y * width + x) * 4 + 3] >= 128 ? 0.0 : kFar;
        edt_into(line.data(), height, d.data(), near.data(), v.data(), z.data());
        for (std::size_t y = 0; y < height; ++y) {
            column_distance[x * height + y] = static_cast<float>(d[y]);
            column_row[x * height + y] = static_cast<std::uint32_t>(near[y]);
        }
    }
    // Row pass over the column distances: the nearest column c, and through it the nearest site
    // (c, R at (c, y)), whose colour the pixel takes unless it is a site itself.
    out.colour.resize(pixels * 4);
    std::vector<std::uint8_t> alpha(pixels * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) line[x] = static_cast<double>(column_distance[x * height + y]);
        edt_into(line.data(), width, d.data(), near.data(), v.data(), z.data());
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            const std::uint8_t a = rgba[i * 4 + 3];
            const std::size_t c = near[x];
            const std::size_t from = a >= 128 ? i : static_cast<std::size_t>(column_row[c * height + y]) * width + c;
            for (int k = 0; k < 3; ++k) out.colour[i * 4 + k] = rgba[from * 4 + k];
            out.colour[i * 4 + 3] = 255;
            alpha[i * 4] = alpha[i * 4 + 1] = alpha[i * 4 + 2] = a;
            alpha[i * 4 + 3] = 255;
        }
    }
    out.alpha = std::move(alpha);
    return out;
}

}  // namespace local_image
