// The colour bleed of a 1280 x 1280 picture with soft-edged transparent holes, against copying the
// same picture once (the least any pass over it costs), in the same run; and the time the model
// runtime takes to load and make its first session (once per process, so one iteration).
#include "local_image/alpha.hpp"
#include "local_image/runtime.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kSide = 1280;

std::vector<std::uint8_t> make_picture() {
    std::vector<std::uint8_t> rgba(kSide * kSide * 4);
    std::uint32_t state = 12345;
    for (std::size_t y = 0; y < kSide; ++y)
        for (std::size_t x = 0; x < kSide; ++x) {
            std::uint8_t* p = &rgba[(y * kSide + x) * 4];
            state = state * 1664525u + 1013904223u;
            p[0] = static_cast<std::uint8_t>(state >> 24);
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
            // A grid of round holes whose edges fade through every alpha.
            const double cx = static_cast<double>(x % 160) - 80, cy = static_cast<double>(y % 160) - 80;
            const double r = cx * cx + cy * cy;
            p[3] = r < 2500 ? 0 : r < 4400 ? static_cast<std::uint8_t>((r - 2500) * 255 / 1900) : 255;
        }
    return rgba;
}

const std::vector<std::uint8_t>& picture() {
    static const std::vector<std::uint8_t> p = make_picture();
    return p;
}

void BM_PrepareAlpha1280(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(local_image::prepare_alpha(kSide, kSide, picture()));
}
BENCHMARK(BM_PrepareAlpha1280)->Unit(benchmark::kMillisecond);

void BM_CopyPicture1280(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(picture().size());
        std::memcpy(copy.data(), picture().data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyPicture1280)->Unit(benchmark::kMillisecond);

// An empty model is refused, but only after the runtime has loaded: the time is the load's.
void BM_RuntimeLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto made = local_image::session(local_image::runtime_library(VARNOK_BINARY_DIR "/resources"), {});
        benchmark::DoNotOptimize(made);
    }
}
BENCHMARK(BM_RuntimeLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
