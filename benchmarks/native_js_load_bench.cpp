// The script host against node on the same files: the manifold-3d fixture program brought up in
// a fresh session (read the files, inflate and evaluate the program, compile and instantiate the
// WebAssembly, set the library up), and the same followed by its first build, a cube minus a
// sphere. Node runs in a fresh context, one process per iteration, and reports its own time, so
// its start-up is not counted; the host's time leaves out dropping the session, reported apart
// as `drop_ms`. The ratios of the means are printed at the end of the run.
#include "native_js/session.hpp"
#include "../tests/support/process.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <map>
#include <string>

namespace {

using common::Json;
using native_js::jsc::Session;
using Clock = std::chrono::steady_clock;

const std::string kProgram = VARNOK_BINARY_DIR "/fixtures/native_js/manifold_cube.js.gz";
const std::string kWasm = VARNOK_SOURCE_DIR "/node_modules/manifold-3d/manifold.wasm";
const std::string kNodeHost = VARNOK_SOURCE_DIR "/tests/fixtures/native_js/node_host.mjs";
constexpr int kIterations = 15;

const Json kLoadOnly = Json::object();
const Json kCubeMinusSphere = {{"size", 20}, {"radius", 13}, {"segments", 48}};

// Mean milliseconds per benchmark, keyed "jsc load", "node build" and so on.
std::map<std::string, double> means;

double since_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void run_jsc(benchmark::State& state, const Json& request, const std::string& key) {
    const std::atomic<bool> cancel{false};
    double total_ms = 0, drop_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto program = test_support::read_file(kProgram);
        const auto wasm = test_support::read_file(kWasm);
        auto loaded = Session::load(program);
        if (!loaded.ok()) {
            state.SkipWithError(loaded.error().c_str());
            return;
        }
        const native_js::FontInput fonts[] = {{"__manifold.wasm", wasm}};
        auto answer = loaded.value()->build(request, fonts, cancel);
        if (!answer.ok()) {
            state.SkipWithError(answer.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(answer.value());
        const double ms = since_ms(start);
        state.SetIterationTime(ms / 1000);
        total_ms += ms;
        const auto drop = Clock::now();
        loaded.value().reset();
        drop_ms += since_ms(drop);
    }
    means[key] = total_ms / kIterations;
    state.counters["drop_ms"] = drop_ms / kIterations;
}

void run_node(benchmark::State& state, const Json& request, const std::string& key) {
    double total_ms = 0;
    for (auto _ : state) {
        auto out = test_support::run_capture(
            {"node", kNodeHost, kProgram, common::dump_compact(request), "__manifold.wasm=" + kWasm});
        if (!out) {
            state.SkipWithError("node failed");
            return;
        }
        const double ms = Json::parse(*out).at("ms").get<double>();
        state.SetIterationTime(ms / 1000);
        total_ms += ms;
    }
    means[key] = total_ms / kIterations;
}

void BM_Load_JavaScriptCore(benchmark::State& s) { run_jsc(s, kLoadOnly, "jsc load"); }
void BM_Load_Node(benchmark::State& s) { run_node(s, kLoadOnly, "node load"); }
void BM_LoadAndFirstBuild_JavaScriptCore(benchmark::State& s) { run_jsc(s, kCubeMinusSphere, "jsc build"); }
void BM_LoadAndFirstBuild_Node(benchmark::State& s) { run_node(s, kCubeMinusSphere, "node build"); }

#define VARNOK_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond)
VARNOK_BENCH(BM_Load_JavaScriptCore);
VARNOK_BENCH(BM_Load_Node);
VARNOK_BENCH(BM_LoadAndFirstBuild_JavaScriptCore);
VARNOK_BENCH(BM_LoadAndFirstBuild_Node);

std::string fixed(double value, int digits) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits).ptr;
    return std::string(buffer, end);
}

void print_ratio(const char* what, const std::string& jsc, const std::string& node) {
    if (!means.count(jsc) || !means.count(node)) return;
    std::cout << what << ": JavaScriptCore " << fixed(means[jsc], 1) << " ms, node " << fixed(means[node], 1)
              << " ms, ratio " << fixed(means[jsc] / means[node], 2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratio("fresh load of the manifold fixture", "jsc load", "node load");
    print_ratio("fresh load and first build", "jsc build", "node build");
    return 0;
}
