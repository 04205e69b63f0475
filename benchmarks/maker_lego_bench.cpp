// A full lego base on the largest working canvas (2816 pixels a side: a 1280-pixel picture with the
// widest margin) at the largest size, 250 mm, so 0.195 mm per pixel: the lattice with its hole and
// cut masks, the hole layer with tabs, and every slice up to its traced regions (extrusion is left
// out). The plain base runs at a 12 mm pitch (1,845 holes) and at the standard 8 mm (4,096), the
// hollowed one with cross slots (four tube pieces per hole) at 24 mm (441 holes) and 10 mm
// (2,789; at 8 mm its hole layer has more rings than the sorting takes); the catalog's closest
// pitch, 4 mm, gives too many rings even on a plain layer, so the lattice alone runs at it. Beside them the peer of the lattice drawing: one full-canvas disc per hole, for 64
// holes only.
#include "maker/input.hpp"
#include "maker/lego.hpp"
#include "maker/masks.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

namespace ml = maker::lego;
using Mask = maker::contours::Mask;
using common::Json;

constexpr std::uint32_t kSide = 2816;
constexpr double kPixel = 250.0 / 1280;  // millimetres per pixel at the largest size

Json values(const Json& changes) {
    Json v = maker::input::catalog().at("V");
    for (const auto& [key, value] : changes.items()) v[key] = value;
    return v;
}

// A rounded square filling the canvas but for a 12 mm margin that takes the tabs.
Mask base() {
    const double margin = 12 / kPixel + 12;
    return maker::masks::rounded(kSide, kSide, margin, margin, kSide - margin, kSide - margin, 200, nullptr).value();
}

// With `keep`, the slices reuse one workspace from run to run, as a caller holding it gets them.
void run_base(benchmark::State& state, const Json& v, bool keep = false) {
    const Mask mask = base();
    ml::Workspace kept;
    const std::vector<maker::contours::Region> regions;
    const ml::Tracing tracing{0.3, 0.7, 9};
    std::size_t holes = 0, slices = 0;
    for (auto _ : state) {
        auto lattice = ml::setup(mask, kSide, kSide, v, kPixel, nullptr);
        if (!lattice || !*lattice) {
            state.SkipWithError("no lattice");
            return;
        }
        holes = (*lattice)->centres.size();
        std::vector<std::string> warnings;
        slices = 0;
        ml::Workspace fresh;
        auto done = ml::slices(0, 5.6, mask, regions, tracing, v, kSide, kSide, kPixel, *lattice, nullptr, warnings,
                               [&](ml::Slice&& s) -> maker::Result<maker::Done> {
                                   ++slices;
                                   benchmark::DoNotOptimize(s.regions.data());
                                   return maker::Done{};
                               },
                               keep ? kept : fresh);
        if (!done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    state.counters["holes"] = static_cast<double>(holes);
    state.counters["slices"] = static_cast<double>(slices);
}

void BM_LegoBaseMostHoles(benchmark::State& state) {
    run_base(state, values({{"legoPitch", state.range(0) / 10.0}, {"legoTaiOn", true}}));
}
BENCHMARK(BM_LegoBaseMostHoles)->Arg(120)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_LegoBaseMostHolesKeepingWorkspace(benchmark::State& state) {
    run_base(state, values({{"legoPitch", state.range(0) / 10.0}, {"legoTaiOn", true}}), true);
}
BENCHMARK(BM_LegoBaseMostHolesKeepingWorkspace)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_LegoBaseHollowWithSlots(benchmark::State& state) {
    run_base(state, values({{"legoPitch", state.range(0) / 10.0},
                            {"legoRong", true},
                            {"legoXeOn", true},
                            {"legoTaiOn", true}}));
}
BENCHMARK(BM_LegoBaseHollowWithSlots)->Arg(240)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_LatticeMostHoles(benchmark::State& state) {
    const Mask mask = base();
    const Json v = values({{"legoPitch", 4.0}, {"legoHoleD", 3.0}});
    std::size_t holes = 0;
    for (auto _ : state) {
        auto lattice = ml::setup(mask, kSide, kSide, v, kPixel, nullptr);
        holes = lattice && *lattice ? (*lattice)->centres.size() : 0;
        benchmark::DoNotOptimize(lattice);
    }
    state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(BM_LatticeMostHoles)->Unit(benchmark::kMillisecond);

// The peer: each hole drawn as its own full-canvas disc and merged, 64 holes.
void BM_LatticeFullCanvasDiscs64(benchmark::State& state) {
    const double r = 1.5 / kPixel, pitch = 4.0 / kPixel;
    for (auto _ : state) {
        Mask cut(std::size_t{kSide} * kSide, 0);
        for (int k = 0; k < 64; ++k) {
            const Mask disc = maker::masks::disc(kSide, kSide, 100 + (k % 8) * pitch, 100 + (k / 8) * pitch, r,
                                                 nullptr).value();
            for (std::size_t i = 0; i < cut.size(); ++i) cut[i] |= disc[i];
        }
        benchmark::DoNotOptimize(cut);
    }
}
BENCHMARK(BM_LatticeFullCanvasDiscs64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
