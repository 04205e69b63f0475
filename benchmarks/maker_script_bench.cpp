// The Maker's script road against its native road on the same request in one process: the
// default keychain, lego plate and charm of a 520-pixel cartoon. Both sides do the same work, from
// the request to the product, its preview pixels and palette, and both start from the picture:
//   script   the geometry script's build in a live session (a new cache key each round, so the
//            script keeps nothing from the round before; the core's WebAssembly build inside it
//            vectorises the picture on every build) and the answer read back as the build reads it;
//   native   the native pipeline from the same request (vectorise, edits, product, preview) and
//            the preview's Base64 text, as the build job does with no kept picture.
// Rounds alternate which side goes first. Beside them, as `native_warm_ms`, the native road of
// the window's rebuild, which reuses the kept picture and so does less than either side.
// Also the script's load into a fresh session (inflate, evaluate, compile and instantiate the
// core's WebAssembly) and the size of the gzip script.
#include "interleaved.hpp"

#include "maker/edit.hpp"
#include "maker/pipeline.hpp"
#include "native_maker/bridge.hpp"
#include "native_maker/output.hpp"
#include "native_maker/state.hpp"

#include <iostream>
#include <string>

namespace {

using common::Json;

constexpr std::uint32_t kSide = 520;
const common::CancelFlag kCancel = std::make_shared<std::atomic<bool>>(false);

void BM_ScriptLoad(benchmark::State& state) {
    native_maker::MakerState maker;
    std::vector<double> times;
    for (auto _ : state) {
        std::optional<native_maker::ScriptEntry> cell;
        const auto start = bench::Clock::now();
        auto loaded = native_maker::ensure_session(cell, "bench", maker.script);
        times.push_back(bench::ms_since(start));
        if (!loaded) return state.SkipWithError(loaded.error().c_str());
        state.SetIterationTime(times.back() / 1000);
    }
    state.counters["median_ms"] = bench::median(times);
}
BENCHMARK(BM_ScriptLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void roads(benchmark::State& state, const char* name, const std::string& mode) {
    const Json json = bench::request_json(mode, bench::cartoon(kSide));
    auto request = maker::input::read_request(json);
    if (!request) return state.SkipWithError(request.error().c_str());
    native_maker::MakerState maker;
    std::optional<native_maker::ScriptEntry> cell;
    if (auto loaded = native_maker::ensure_session(cell, "bench", maker.script); !loaded)
        return state.SkipWithError(loaded.error().c_str());

    // The script's first build of a session runs while the engine still compiles the core's
    // functions; it is made before the rounds and reported as `first_script_ms`.
    Json scripted = json;
    int key = 0;
    auto script_road = [&]() -> std::optional<std::string> {
        scripted["_cacheKey"] = "k" + std::to_string(key++);
        auto answer = native_maker::private_build(cell, scripted, {}, kCancel);
        if (!answer) return answer.error();
        auto read = native_maker::read_output(*answer);
        if (!read) return read.error();
        benchmark::DoNotOptimize(read->output.parts.data());
        return std::nullopt;
    };
    auto native_road = [&]() -> std::optional<std::string> {
        auto built = maker::pipeline::build(*request, std::nullopt, kCancel);
        if (!built) return built.error();
        std::string preview = common::base64_encode(
            std::string_view(reinterpret_cast<const char*>(built->rgba.data()), built->rgba.size()));
        benchmark::DoNotOptimize(preview.data());
        return std::nullopt;
    };
    const auto first = bench::Clock::now();
    if (auto error = script_road()) return state.SkipWithError(error->c_str());
    state.counters["first_script_ms"] = bench::ms_since(first);

    // The kept picture of the window's rebuild.
    auto input = maker::pipeline::vectorize_input(*request);
    if (!input) return state.SkipWithError(input.error().c_str());
    auto kept = maker::vectorize::vectorize(*input, kCancel);
    if (!kept) return state.SkipWithError(kept.error().c_str());
    std::vector<double> warm;

    bench::Rounds rounds(state, name, "script road (private_build + read_output)", "native road, cold (pipeline::build)");
    bool script_first = true;
    for (auto _ : state) {
        if (script_first ? !rounds.subject(script_road) || !rounds.reference(native_road)
                         : !rounds.reference(native_road) || !rounds.subject(script_road))
            return;
        script_first = !script_first;
        const auto start = bench::Clock::now();
        auto edited = maker::edit::apply_edits(*kept, *request, kCancel);
        if (!edited) return state.SkipWithError(edited.error().c_str());
        auto built = maker::pipeline::finish(*request, *edited, std::nullopt, kCancel);
        if (!built) return state.SkipWithError(built.error().c_str());
        warm.push_back(bench::ms_since(start));
    }
    state.counters["native_warm_ms"] = bench::median(warm);
    char note[96];
    std::snprintf(note, sizeof note, "native rebuild on the kept picture %.1f ms", bench::median(warm));
    rounds.finish({2.0, std::nullopt}, note);
}

void BM_Keychain520(benchmark::State& state) { roads(state, "Keychain520", "keychain"); }
void BM_Lego520(benchmark::State& state) { roads(state, "Lego520", "lego"); }
void BM_Charm520(benchmark::State& state) { roads(state, "Charm520", "charm"); }
BENCHMARK(BM_Keychain520)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lego520)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Charm520)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::tune_like_the_application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::print_rows();
    std::cout << "gzip script: " << native_maker::MakerState{}.script.program.size() << " bytes\n";
}
