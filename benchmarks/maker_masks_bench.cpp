// Mask builders on the largest working canvas: a lattice of plug holes (one disc per hole), the
// grow and shrink of the hollowed hole layer, a hexagon outline and the clean-up passes.
#include "maker/edit.hpp"
#include "maker/masks.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

namespace mm = maker::masks;
using Mask = maker::contours::Mask;

constexpr std::uint32_t kSide = 2816;

// Holes on an 8-pixel pitch with a radius of 2.4 pixels: about 124,000 holes.
Mask lattice() {
    Mask m(std::size_t{kSide} * kSide, 0);
    for (double y = 4; y < kSide; y += 8)
        for (double x = 4; x < kSide; x += 8) (void)mm::add_disc(m, kSide, kSide, x, y, 2.4, nullptr);
    return m;
}

void BM_HoleLattice(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lattice());
}
BENCHMARK(BM_HoleLattice)->Unit(benchmark::kMillisecond);

void BM_HexagonOutline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mm::regular_polygon(kSide, kSide, kSide, kSide, 6, 120, 0, nullptr));
}
BENCHMARK(BM_HexagonOutline)->Unit(benchmark::kMillisecond);

void BM_OffsetGrowAndShrink(benchmark::State& state) {
    const Mask holes = lattice();
    for (auto _ : state) {
        auto tubes = maker::edit::offset(holes, kSide, kSide, nullptr, 1.5);
        auto core = maker::edit::offset(holes, kSide, kSide, nullptr, -1.5);
        benchmark::DoNotOptimize(tubes);
        benchmark::DoNotOptimize(core);
    }
}
BENCHMARK(BM_OffsetGrowAndShrink)->Unit(benchmark::kMillisecond);

void BM_FillAndClean(benchmark::State& state) {
    const Mask holes = lattice();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mm::fill(holes, kSide, kSide, nullptr));
        benchmark::DoNotOptimize(mm::clean(holes, kSide, kSide, 30, nullptr));
    }
}
BENCHMARK(BM_FillAndClean)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
