// The colour bleed of a 1280 x 1280 picture with soft-edged transparent holes, against copying the
// same picture once (the least any pass over it costs), in the same run; and the time the model
// runtime takes to load and make its first session (once per process, so one iteration); and the
// whole cut-out of that picture and the enlargement of a 640 x 640 one with the test models (whose
// own work is next to nothing, so the figures are the pipelines' cost around the model runs);
// then the same 640 x 640 enlargement with the built "scale2x" model, opaque (9 model runs) and
// with the transparent holes (18), with the process's peak resident memory. Run that one alone
// (--benchmark_filter=Real) for a peak that is its own.
#include "local_image/alpha.hpp"
#include "local_image/enhance.hpp"
#include "local_image/runtime.hpp"
#include "local_image/segment.hpp"

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

std::vector<std::uint8_t> test_model(const std::string& name) {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "varnok-bench-models";
        const std::string command = "/usr/bin/python3 '" VARNOK_SOURCE_DIR "/tests/support/make_onnx_models.py' '" +
                                    d.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return d;
    }();
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_Segment1280(benchmark::State& state) {
    const auto encoder = test_model("sam-encoder.onnx"), decoder = test_model("sam-decoder-second.onnx");
    const std::vector<local_image::Point> points{{640, 640, 1}};
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto out = local_image::segment(local_image::runtime_library(VARNOK_BINARY_DIR "/resources"), encoder, decoder,
                                        kSide, kSide, picture(), points, cancel);
        if (!std::holds_alternative<std::vector<std::uint8_t>>(out)) state.SkipWithError("cut-out failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Segment1280)->Unit(benchmark::kMillisecond);

void BM_Enhance640(benchmark::State& state) {
    const auto model = test_model("nearest.onnx");
    std::vector<std::uint8_t> small(640 * 640 * 4);
    for (std::size_t y = 0; y < 640; ++y)
        std::memcpy(&small[y * 640 * 4], &picture()[y * kSide * 4], 640 * 4);
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto out = local_image::enhance(local_image::runtime_library(VARNOK_BINARY_DIR "/resources"), model, 640, 640,
                                        small, cancel);
        if (!std::holds_alternative<local_image::Picture>(out)) state.SkipWithError("enlargement failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Enhance640)->Unit(benchmark::kMillisecond);

void BM_Enhance640Real(benchmark::State& state) {
    std::ifstream in(VARNOK_BINARY_DIR "/resources/waifu2x-scale2x.kvrpack", std::ios::binary);
    const std::vector<std::uint8_t> model{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> small(640 * 640 * 4);
    for (std::size_t y = 0; y < 640; ++y)
        std::memcpy(&small[y * 640 * 4], &picture()[y * kSide * 4], 640 * 4);
    if (state.range(0) == 0)
        for (std::size_t i = 3; i < small.size(); i += 4) small[i] = 255;
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto out = local_image::enhance(local_image::runtime_library(VARNOK_BINARY_DIR "/resources"), model, 640, 640,
                                        small, cancel);
        if (!std::holds_alternative<local_image::Picture>(out)) state.SkipWithError("enlargement failed");
        benchmark::DoNotOptimize(out);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Enhance640Real)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
