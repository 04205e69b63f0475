#pragma once
// The pieces of one build (a keycap or a charm per glyph) made side by side on `for_each`'s
// threads, for a walk in glyph order that checks and assembles them. No new piece is started once
// one has failed or all of them together are over the triangle budget: the walk then knows the
// answer without the rest, or makes what it still needs itself.
#include "fonts/result.hpp"
#include "keycap/output.hpp"

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace keycap {

// `make(i)` answers piece i as fonts::Result<T>; `triangles(piece)` counts its triangles. Without
// `for_each`, or for a single piece, nothing is made here.
template <typename T, typename Make, typename Triangles>
std::vector<std::optional<fonts::Result<T>>> make_side_by_side(std::size_t n, const ForEach& for_each,
                                                               std::size_t budget, const Make& make,
                                                               const Triangles& triangles) {
    std::vector<std::optional<fonts::Result<T>>> made(n);
    if (!for_each || n <= 1) return made;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> built{0};
    for_each(n, [&](std::size_t i) {
        if (stop.load(std::memory_order_relaxed)) return;
        fonts::Result<T> result = make(i);
        if (!result) {
            stop.store(true, std::memory_order_relaxed);
        } else {
            const std::size_t count = triangles(*result);
            if (built.fetch_add(count, std::memory_order_relaxed) + count > budget)
                stop.store(true, std::memory_order_relaxed);
        }
        made[i].emplace(std::move(result));
    });
    return made;
}

}  // namespace keycap
