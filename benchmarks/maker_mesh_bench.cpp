// Extrusion at the point limit: one region of 200,000 ring points, as a plain circle (its ear
// clipping cuts a fan of long thin triangles) and as a wavy ring with a thousand holes (a thousand
// bridges, then ear clipping around them). The peer is the earcut of the other products on the
// same rings, which cuts its ears in its own order and builds no walls.
#include "common/earcut.hpp"
#include "common/trig.hpp"
#include "maker/mesh.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using maker::contours::Region;
using maker::contours::Ring;

constexpr double kPi = 3.14159265358979323846;

// Every second point `zigzag` mm further out, so that cleaning keeps every point, as it keeps
// the steps of a traced outline.
Ring circle(std::size_t n, double radius, double cx, double cy, double zigzag, bool clockwise) {
    Ring r;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = 2 * kPi * static_cast<double>(clockwise ? n - k : k) / static_cast<double>(n);
        const double rr = radius + (k % 2 ? zigzag : 0);
        r.push_back({cx + rr * common::cos(a), cy + rr * common::sin(a)});
    }
    return r;
}

Region plain_circle(std::size_t n) { return {circle(n, 5000, 0, 0, 0, false), {}}; }

// A zigzag ring of `outer` points and `holes` holes of 100 points on a 4 mm lattice inside it.
Region holed(std::size_t outer, std::size_t holes) {
    Region region{circle(outer, 100, 0, 0, 0.05, false), {}};
    for (int j = 0; j < 40 && region.holes.size() < holes; ++j)
        for (int i = 0; i < 40 && region.holes.size() < holes; ++i) {
            const double x = -78 + 4 * i, y = -78 + 4 * j;
            if (x * x + y * y > 85 * 85) continue;
            region.holes.push_back(circle(100, 1.2, x, y, 0.02, true));
        }
    return region;
}

std::size_t points_of(const Region& region) {
    std::size_t points = region.outer.size();
    for (const Ring& h : region.holes) points += h.size();
    return points;
}

// 200,000 points give more caps and walls than a part may hold, so at the point limit the
// measure is the cap triangulation alone: the bridges and the ear clipping.
void cap(benchmark::State& state, const Region& region) {
    for (auto _ : state) {
        auto ring = maker::mesh::bridge(region.outer, region.holes, nullptr);
        auto tris = maker::mesh::triangulate(*ring, nullptr);
        benchmark::DoNotOptimize(tris);
    }
    state.counters["points"] = static_cast<double>(points_of(region));
}

// The whole extrusion of the largest such regions that stay within 500,000 triangles.
void extrude(benchmark::State& state, const Region& region) {
    for (auto _ : state) {
        auto floats = maker::mesh::extrude({region}, nullptr, 0, 2);
        if (!floats) state.SkipWithError(floats.error().c_str());
        benchmark::DoNotOptimize(floats);
    }
    state.counters["points"] = static_cast<double>(points_of(region));
}

void earcut(benchmark::State& state, const Region& region) {
    std::vector<double> coords;
    std::vector<std::uint32_t> starts;
    for (const auto& p : region.outer) coords.insert(coords.end(), {p.x, p.y});
    for (const Ring& h : region.holes) {
        starts.push_back(static_cast<std::uint32_t>(coords.size() / 2));
        for (const auto& p : h) coords.insert(coords.end(), {p.x, p.y});
    }
    for (auto _ : state) benchmark::DoNotOptimize(common::earcut(coords, starts));
    state.counters["points"] = static_cast<double>(points_of(region));
}

void BM_CapCircle200k(benchmark::State& state) { cap(state, plain_circle(200'000)); }
void BM_EarcutCircle200k(benchmark::State& state) { earcut(state, plain_circle(200'000)); }
void BM_CapThousandHoles200k(benchmark::State& state) { cap(state, holed(100'000, 1000)); }
void BM_EarcutThousandHoles200k(benchmark::State& state) { earcut(state, holed(100'000, 1000)); }
// 125,001 points: exactly 500,000 triangles; 64,000 + 600 x 100 points: 498,396 of them.
void BM_ExtrudeCircle125k(benchmark::State& state) { extrude(state, plain_circle(125'001)); }
void BM_ExtrudeSixHundredHoles124k(benchmark::State& state) { extrude(state, holed(64'000, 600)); }
// The same region's caps alone: the rest of the extrusion is the walls and writing 18 MB of floats.
void BM_CapSixHundredHoles124k(benchmark::State& state) { cap(state, holed(64'000, 600)); }

BENCHMARK(BM_CapCircle200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarcutCircle200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapThousandHoles200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarcutThousandHoles200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtrudeCircle125k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtrudeSixHundredHoles124k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapSixHundredHoles124k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
