// The Maker geometry script against the native build, side by side in one run on the default
// keychain (the catalog's defaults) of a small drawn picture: the script's load into a fresh
// session (inflate, evaluate, compile and instantiate the core's WebAssembly), the script's build
// (a new cache key each time, the answer read back as JSON; the session's first build apart),
// and the native pipeline's build of the same request. Prints the ratio of the two builds and the size of the gzip script.
#include "common/base64.hpp"
#include "maker/pipeline.hpp"
#include "native_maker/bridge.hpp"
#include "native_maker/state.hpp"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>

namespace {

using common::Json;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> means;

void keep(const char* name, benchmark::State& state, double total_ms) {
    means[name] = total_ms / static_cast<double>(state.iterations());
    state.counters["ms"] = means[name];
}

Json request() {
    constexpr std::uint32_t kSide = 160;
    std::string rgba;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const bool blue = (x - 80) * (x - 80) + (y - 80) * (y - 80) < 900;
            const bool red = x >= 24 && x < 136 && y >= 30 && y < 130;
            const unsigned char px[4] = {static_cast<unsigned char>(blue ? 0 : red ? 220 : 240),
                                         static_cast<unsigned char>(blue ? 60 : red ? 20 : 240),
                                         static_cast<unsigned char>(blue ? 230 : red ? 30 : 240), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"mode", "keychain"}, {"values", Json::object()},
            {"image", {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}}}};
}

const common::CancelFlag kCancel = std::make_shared<std::atomic<bool>>(false);

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void BM_ScriptLoad(benchmark::State& state) {
    native_maker::MakerState maker;
    double total = 0;
    for (auto _ : state) {
        std::optional<native_maker::ScriptEntry> cell;
        const auto start = Clock::now();
        auto loaded = native_maker::ensure_session(cell, "bench", maker.script);
        total += ms_since(start);
        if (!loaded) state.SkipWithError(loaded.error().c_str());
    }
    keep("script load", state, total);
}

void BM_ScriptBuild(benchmark::State& state) {
    native_maker::MakerState maker;
    std::optional<native_maker::ScriptEntry> cell;
    if (auto loaded = native_maker::ensure_session(cell, "bench", maker.script); !loaded)
        return state.SkipWithError(loaded.error().c_str());
    Json r = request();
    // The first build of a session runs while the engine still compiles the core's functions:
    // reported apart, as `first_ms`, and left out of the mean.
    r["_cacheKey"] = "first";
    const auto first = Clock::now();
    if (auto answer = native_maker::private_build(cell, r, {}, kCancel); !answer)
        return state.SkipWithError(answer.error().c_str());
    state.counters["first_ms"] = ms_since(first);
    int n = 0;
    double total = 0;
    for (auto _ : state) {
        r["_cacheKey"] = "k" + std::to_string(n++);
        const auto start = Clock::now();
        auto answer = native_maker::private_build(cell, r, {}, kCancel);
        total += ms_since(start);
        if (!answer) return state.SkipWithError(answer.error().c_str());
    }
    keep("script build", state, total);
}

void BM_NativeBuild(benchmark::State& state) {
    auto r = maker::input::read_request(request());
    if (!r) return state.SkipWithError(r.error().c_str());
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto built = maker::pipeline::build(*r, std::nullopt, kCancel);
        total += ms_since(start);
        if (!built) return state.SkipWithError(built.error().c_str());
    }
    keep("native build", state, total);
}

BENCHMARK(BM_ScriptLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScriptBuild)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NativeBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (means.count("script build") && means.count("native build"))
        std::cout << "script build / native build: " << means["script build"] / means["native build"] << "\n";
    std::cout << "gzip script: " << native_maker::MakerState{}.script.program.size() << " bytes\n";
}
