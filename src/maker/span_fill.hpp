#pragma once
// Spans of a row, the unit the Maker's masks are drawn and filled in: the shapes set one span per
// row (or one per pair of edge crossings), and the one scanline flood fill of the masks, the part
// split and the edits takes an area a horizontal span at a time, pushing only the start of each
// open run in the rows above and below, so a fill costs a few byte tests per pixel instead of four
// stack pushes.
#include "common/job_slot.hpp"
#include "maker/cancel.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace maker::span_fill {

// Eight consecutive pixels of a row, one a byte.
inline std::uint64_t eight(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether no byte of v is zero.
inline bool all_set(std::uint64_t v) {
    constexpr std::uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    return ((v - kLow) & ~v & kHigh) == 0;
}

// The first column from x on, up to end, whose pixel is not set (set true) or not unset (set
// false): the end of a run, eight pixels at a time where it is long.
inline std::size_t run_end(const std::uint8_t* row, std::size_t x, std::size_t end, bool set) {
    if (set) {
        while (x + 8 <= end && all_set(eight(row + x))) x += 8;
    } else {
        while (x + 8 <= end && eight(row + x) == 0) x += 8;
    }
    while (x < end && (row[x] != 0) == set) ++x;
    return x;
}

// Sets the pixels first..last (inclusive) of row y of a mask `width` pixels wide to `value`.
inline void set_span(std::vector<std::uint8_t>& mask, std::size_t width, std::size_t y, std::size_t first,
                     std::size_t last, std::uint8_t value = 1) {
    std::uint8_t* row = mask.data() + y * width;
    std::fill(row + first, row + last + 1, value);
}

// A pixel to fill from, with the span of the row it was found from (the parent row, y - down),
// which is taken already and need not be looked at again; first > last when there is none.
struct Seed {
    std::uint32_t x, y;
    std::uint32_t first = 1, last = 0;
    std::int32_t down = 1;
};

// Counts the pixels a fill takes and reads the cancel flag each time the count passes a multiple
// of 4096; one counter may serve several fills of the same pass.
class Taken {
public:
    explicit Taken(const common::CancelFlag& cancel) : cancel_(cancel) {}
    // False when the flag was seen set.
    bool add(std::size_t pixels) {
        const std::uint64_t before = count_;
        count_ += pixels;
        return count_ / 4096 == before / 4096 || !cancelled(cancel_);
    }

private:
    const common::CancelFlag& cancel_;
    std::uint64_t count_ = 0;
};

// Fills the 4-connected area of open pixels around (x, y) on a width x height grid. `open(i)`
// tells whether pixel i (row x width + column) belongs to the area and is not taken yet;
// `take(row, first, last)` is handed every span once and must make its pixels closed. Answers
// false when the fill stopped for the cancel flag.
template <typename Open, typename Take>
bool flood(std::size_t width, std::size_t height, std::size_t x, std::size_t y, const Open& open, const Take& take,
           std::vector<Seed>& stack, Taken& taken) {
    stack.clear();
    stack.push_back({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)});
    // One seed per open run of columns first..last of the row.
    const auto push_runs = [&](std::size_t row, std::size_t first, std::size_t last, const Seed& from) {
        const std::size_t base = row * width;
        std::size_t c = first;
        while (c <= last) {
            while (c <= last && !open(base + c)) ++c;
            if (c > last) break;
            stack.push_back(from);
            stack.back().x = static_cast<std::uint32_t>(c);
            stack.back().y = static_cast<std::uint32_t>(row);
            while (c <= last && open(base + c)) ++c;
        }
    };
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        const std::size_t base = std::size_t{s.y} * width;
        if (!open(base + s.x)) continue;
        std::size_t first = s.x, last = s.x;
        while (first > 0 && open(base + first - 1)) --first;
        while (last + 1 < width && open(base + last + 1)) ++last;
        take(std::size_t{s.y}, first, last);
        if (!taken.add(last - first + 1)) return false;
        const auto span_first = static_cast<std::uint32_t>(first), span_last = static_cast<std::uint32_t>(last);
        // Onwards: the whole span's width of the next row.
        const std::int64_t ahead = std::int64_t{s.y} + s.down;
        if (ahead >= 0 && ahead < static_cast<std::int64_t>(height))
            push_runs(static_cast<std::size_t>(ahead), first, last, Seed{0, 0, span_first, span_last, s.down});
        // Back: only where the span reaches beyond the parent span, whose pixels are taken.
        const std::int64_t back = std::int64_t{s.y} - s.down;
        if (back >= 0 && back < static_cast<std::int64_t>(height)) {
            const Seed from{0, 0, span_first, span_last, -s.down};
            const auto row = static_cast<std::size_t>(back);
            if (s.first > s.last) {
                push_runs(row, first, last, from);
            } else {
                if (first < s.first) push_runs(row, first, std::min<std::size_t>(last, s.first - 1), from);
                if (last > s.last) push_runs(row, std::max<std::size_t>(first, std::size_t{s.last} + 1), last, from);
            }
        }
    }
    return true;
}

// Fills from every open pixel of the first and last row and column.
template <typename Open, typename Take>
bool flood_from_border(std::size_t width, std::size_t height, const Open& open, const Take& take,
                       std::vector<Seed>& stack, Taken& taken) {
    const auto from = [&](std::size_t x, std::size_t y) {
        return !open(y * width + x) || flood(width, height, x, y, open, take, stack, taken);
    };
    for (std::size_t x = 0; x < width; ++x)
        if (!from(x, 0) || !from(x, height - 1)) return false;
    for (std::size_t y = 0; y < height; ++y)
        if (!from(0, y) || !from(width - 1, y)) return false;
    return true;
}

}  // namespace maker::span_fill
