#pragma once
// Small search structures for bridging and ear clipping. They only narrow down which points or
// edges are looked at; every candidate still gets the full test, so a query answers what a scan
// over everything would answer.
#include "common/saturate.hpp"
#include "maker/contours.hpp"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <vector>

namespace maker::mesh::detail {

// No index: the end of a list, or a search that found nothing.
inline constexpr std::uint32_t kNoIndex = 0xffffffffu;


using contours::Point;

// A set of integers 0..n-1 that answers its smallest member quickly: one bit per member and one
// summary bit per word of 64.
class RankSet {
public:
    explicit RankSet(std::size_t n) : words_((n + 63) / 64, 0), summary_((words_.size() + 63) / 64, 0) {}
    void insert(std::uint32_t r) {
        words_[r >> 6] |= std::uint64_t{1} << (r & 63);
        summary_[r >> 12] |= std::uint64_t{1} << ((r >> 6) & 63);
    }
    void erase(std::uint32_t r) {
        std::uint64_t& w = words_[r >> 6];
        w &= ~(std::uint64_t{1} << (r & 63));
        if (w == 0) summary_[r >> 12] &= ~(std::uint64_t{1} << ((r >> 6) & 63));
    }
    bool contains(std::uint32_t r) const { return (words_[r >> 6] >> (r & 63)) & 1; }
    // The smallest member, or kNone.
    std::uint32_t first() const {
        for (std::size_t s = 0; s < summary_.size(); ++s)
            if (summary_[s]) {
                const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(summary_[s]));
                return static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(words_[w])));
            }
        return kNone;
    }
    static constexpr std::uint32_t kNone = 0xffffffffu;

private:
    std::vector<std::uint64_t> words_;
    std::vector<std::uint64_t> summary_;
};

// Cells of a regular grid over a box; a coordinate maps to its cell by one monotone rule, so a
// point inside a box always falls in the cells of that box's corners or between them.
struct Cells {
    double x0 = 0, y0 = 0, fx = 0, fy = 0;  // fx, fy: cells per millimetre (0 for a flat box)
    std::uint32_t cols = 1, rows = 1;

    // About `per_cell` points per cell for `count` points spread over the box.
    Cells(double min_x, double min_y, double max_x, double max_y, std::size_t count, double per_cell) {
        x0 = min_x;
        y0 = min_y;
        const double w = max_x - min_x, h = max_y - min_y;
        const double cells = std::max(1.0, static_cast<double>(count) / per_cell);
        if (w > 0 && h > 0) {
            const double c = std::clamp(std::sqrt(cells * w / h), 1.0, cells);
            cols = common::saturating_cast<std::uint32_t>(std::min(c, 65536.0));
            rows = common::saturating_cast<std::uint32_t>(std::min(std::ceil(cells / cols), 65536.0));
        } else if (w > 0) {
            cols = common::saturating_cast<std::uint32_t>(std::min(cells, 65536.0));
        } else if (h > 0) {
            rows = common::saturating_cast<std::uint32_t>(std::min(cells, 65536.0));
        }
        cols = std::max<std::uint32_t>(cols, 1);
        rows = std::max<std::uint32_t>(rows, 1);
        fx = w > 0 ? cols / w : 0;
        fy = h > 0 ? rows / h : 0;
    }
    std::uint32_t col(double x) const { return index((x - x0) * fx, cols); }
    std::uint32_t row(double y) const { return index((y - y0) * fy, rows); }
    std::size_t size() const { return std::size_t{cols} * rows; }
    std::size_t cell(Point p) const { return std::size_t{row(p.y)} * cols + col(p.x); }

private:
    static std::uint32_t index(double v, std::uint32_t n) {
        if (!(v > 0)) return 0;
        return std::min(common::saturating_cast<std::uint32_t>(v), n - 1);
    }
};

}  // namespace maker::mesh::detail
