#pragma once
// The mask rules written out pixel by pixel, the slow way: the offset as a grid of squared
// distances through two passes of the one-dimensional transform, and the fills with one stack
// push per pixel. The tests hold the fast builders to them on masks too large for the outside
// oracles; the benchmarks run them as the peer.
#include "maker/edit.hpp"

#include <cstdint>
#include <vector>

namespace mask_reference {

using Mask = std::vector<std::uint8_t>;

inline Mask offset(const Mask& mask, std::size_t w, std::size_t h, double distance) {
    const bool grow = distance > 0;
    std::vector<double> grid(w * h);
    for (std::size_t i = 0; i < w * h; ++i) grid[i] = (mask[i] != 0) == grow ? 0.0 : 1e12;
    std::vector<double> line(h);
    for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t y = 0; y < h; ++y) line[y] = grid[y * w + x];
        line = maker::edit::edt1d(line);
        for (std::size_t y = 0; y < h; ++y) grid[y * w + x] = line[y];
    }
    for (std::size_t y = 0; y < h; ++y) {
        std::vector<double> row(grid.begin() + static_cast<std::ptrdiff_t>(y * w),
                                grid.begin() + static_cast<std::ptrdiff_t>((y + 1) * w));
        row = maker::edit::edt1d(row);
        std::copy(row.begin(), row.end(), grid.begin() + static_cast<std::ptrdiff_t>(y * w));
    }
    const double limit = distance * distance;
    Mask out(w * h);
    for (std::size_t i = 0; i < w * h; ++i) out[i] = grow ? grid[i] <= limit : (mask[i] != 0 && grid[i] > limit);
    return out;
}

// Labels of the 4-connected components of equal value (any two values that `same` joins), found
// in raster order; answers the label per pixel and the size per label.
template <typename Same>
std::vector<std::uint32_t> components(std::size_t w, std::size_t h, const Same& same, std::vector<std::size_t>& sizes) {
    constexpr std::uint32_t kNone = 0xffffffffu;
    std::vector<std::uint32_t> label(w * h, kNone);
    std::vector<std::size_t> stack;
    sizes.clear();
    for (std::size_t start = 0; start < w * h; ++start) {
        if (label[start] != kNone) continue;
        const auto id = static_cast<std::uint32_t>(sizes.size());
        sizes.push_back(0);
        label[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            ++sizes[id];
            const std::size_t x = i % w, y = i / w;
            for (std::size_t j : {x > 0 ? i - 1 : i, x + 1 < w ? i + 1 : i, y > 0 ? i - w : i, y + 1 < h ? i + w : i})
                if (label[j] == kNone && same(i, j)) {
                    label[j] = id;
                    stack.push_back(j);
                }
        }
    }
    return label;
}

inline bool on_border(std::size_t i, std::size_t w, std::size_t h) {
    const std::size_t x = i % w, y = i / w;
    return x == 0 || y == 0 || x + 1 == w || y + 1 == h;
}

inline Mask fill(const Mask& mask, std::size_t w, std::size_t h) {
    std::vector<std::size_t> sizes;
    const auto label = components(w, h, [&](std::size_t i, std::size_t j) { return (mask[i] != 0) == (mask[j] != 0); }, sizes);
    std::vector<std::uint8_t> open(sizes.size(), 0);
    for (std::size_t i = 0; i < w * h; ++i)
        if (!mask[i] && on_border(i, w, h)) open[label[i]] = 1;
    Mask out(w * h);
    for (std::size_t i = 0; i < w * h; ++i) out[i] = mask[i] != 0 || !open[label[i]];
    return out;
}

inline Mask clean(const Mask& mask, std::size_t w, std::size_t h, double min_size) {
    if (min_size <= 1) return mask;
    std::vector<std::size_t> sizes;
    const auto label = components(w, h, [&](std::size_t i, std::size_t j) { return (mask[i] != 0) == (mask[j] != 0); }, sizes);
    Mask out(w * h);
    for (std::size_t i = 0; i < w * h; ++i) out[i] = (mask[i] != 0) != (static_cast<double>(sizes[label[i]]) < min_size);
    return out;
}

inline Mask outside(const std::vector<std::int16_t>& labels, std::size_t w, std::size_t h, std::int16_t value) {
    const auto passable = [&](std::size_t i) { return labels[i] < 0 || labels[i] == value; };
    std::vector<std::size_t> sizes;
    const auto label = components(w, h, [&](std::size_t i, std::size_t j) { return passable(i) == passable(j); }, sizes);
    std::vector<std::uint8_t> reached(sizes.size(), 0);
    for (std::size_t i = 0; i < w * h; ++i)
        if (passable(i) && on_border(i, w, h)) reached[label[i]] = 1;
    Mask out(w * h);
    for (std::size_t i = 0; i < w * h; ++i) out[i] = passable(i) && reached[label[i]];
    return out;
}

}  // namespace mask_reference
