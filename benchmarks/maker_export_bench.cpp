// The Maker's 3MF export after a native build, against that native build, through the functions
// the build and export commands call once their arguments are read (native_maker::build and
// native_maker::export_file) on one Maker state, as the window runs them: each round builds the
// design natively and then exports that build as a 3MF, written natively from the previewed parts
// (until the native writer, the export loaded the geometry script when no session was live, rebuilt
// the design in it, checked the rebuilt mesh against the preview and wrote the file there).
// A default keychain of a 512-pixel cartoon and a default lego plate of a 1280-pixel one.
//
// Two ways a person meets it, each its own case:
//   Steady   the same design built and exported again: the build reuses the kept picture and the
//            export the live script session (the first round, which loads both, is left out and
//            reported as first_build_ms and first_export_ms);
//   Fresh    each round releases the design's caches first: a cold build from the picture and an
//            export that loads a new script session.
#include "interleaved.hpp"
#include "maker_calls.hpp"

#include "maker/input.hpp"
#include "native_image/connection.hpp"
#include "native_maker/jobs.hpp"

#include <cstdio>
#include <string>

namespace {

using common::Json;

constexpr const char* kProject = "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
const native_image::Connection kConnection{"", ""};

void run(benchmark::State& state, const char* name, const std::string& mode, std::uint32_t side, bool fresh) {
    auto request = maker::input::read_request(bench::request_json(mode, bench::cartoon(side)));
    if (!request) return state.SkipWithError(request.error().c_str());
    native_maker::MakerState maker;
    bench::Rounds rounds(state, name, "export_file 3mf after the build", "native_maker::build (native road)");
    int n = 0;
    std::size_t bytes = 0;
    double first_build = 0, first_export = 0;
    bool warm_up = !fresh;
    for (auto _ : state) {
        if (fresh) {
            if (auto error = native_maker::release(maker, kConnection, kProject))
                return state.SkipWithError(error->c_str());
        }
        do {
            const std::string build_job = bench::job_id(n++);
            maker::input::Request copy = *request;  // the command moves the request it read
            const bool built = rounds.reference([&]() -> std::optional<std::string> {
                auto message = native_maker::build(maker, kConnection, std::move(copy), kProject, build_job,
                                                   std::nullopt, bench::resources());
                if (!message) return message.error();
                return std::nullopt;
            });
            const bool exported = built && rounds.subject([&]() -> std::optional<std::string> {
                auto file = native_maker::export_file(maker, kConnection, kProject, bench::job_id(n++), build_job, "3mf");
                if (!file) return file.error();
                if (file->empty()) return "an empty file";
                bytes = file->size();
                return std::nullopt;
            });
            if (!exported) return;
            if (warm_up) {
                first_build = rounds.reference_times().back();
                first_export = rounds.subject_times().back();
                rounds.forget_last();
            }
        } while (std::exchange(warm_up, false));
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    // 1 when the build keeps the picture for the next one, as a steady rebuild needs.
    state.counters["picture_kept"] = maker.vector_session->lock()->has_entry() ? 1 : 0;
    if (!fresh) {
        state.counters["first_build_ms"] = first_build;
        state.counters["first_export_ms"] = first_export;
    }
    char note[120] = "";
    if (!fresh) std::snprintf(note, sizeof note, "first round apart: build %.0f ms, export %.0f ms", first_build, first_export);
    rounds.finish({2.0, std::nullopt}, note);
}

void BM_KeychainSteady512(benchmark::State& state) { run(state, "KeychainSteady512", "keychain", 512, false); }
void BM_KeychainFresh512(benchmark::State& state) { run(state, "KeychainFresh512", "keychain", 512, true); }
void BM_LegoSteady1280(benchmark::State& state) { run(state, "LegoSteady1280", "lego", 1280, false); }
void BM_LegoFresh1280(benchmark::State& state) { run(state, "LegoFresh1280", "lego", 1280, true); }

BENCHMARK(BM_KeychainSteady512)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeychainFresh512)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegoSteady1280)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegoFresh1280)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

VARNOK_INTERLEAVED_MAIN()
