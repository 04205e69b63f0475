// The user's edits replayed on the largest picture (1,280 x 1,280): 100 brush strokes, beside the
// same replay with no edits, which is the tracing of every colour's regions that any replay ends
// with, in the same run.
#include "maker/edit.hpp"
#include "maker/input.hpp"
#include "maker/masks.hpp"
#include "maker/vectorize.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr std::uint32_t kSide = 1280;

// Five colours in overlapping discs on a ground of colour 0, with a transparent margin.
maker::vectorize::Snapshot picture() {
    maker::vectorize::Snapshot s;
    s.width = s.height = kSide;
    s.labels.assign(std::size_t{kSide} * kSide, 0);
    std::mt19937 random(116);
    std::uniform_real_distribution<double> at(100, 1180), size(60, 260);
    for (int k = 0; k < 40; ++k) {
        auto disc = maker::masks::disc(kSide, kSide, at(random), at(random), size(random), nullptr);
        const auto colour = static_cast<std::int16_t>(1 + k % 4);
        for (std::size_t i = 0; i < disc->size(); ++i)
            if ((*disc)[i]) s.labels[i] = colour;
    }
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
            if (x < 20 || y < 20 || x >= kSide - 20 || y >= kSide - 20) s.labels[std::size_t{y} * kSide + x] = -1;
    for (int c = 0; c < 5; ++c) s.palette.push_back({static_cast<std::uint8_t>(50 * c), 90, 160, 1, "#000000"});
    s.regions.resize(5);
    s.background = 0;
    return s;
}

// Strokes of 2 to 40 points in a random walk, 3 to 40 pixels wide, each in one of the colours.
std::string brushes(int count) {
    std::mt19937 random(1280);
    std::uniform_real_distribution<double> start(50, 1230), step(-60, 60), width(3, 40);
    std::uniform_int_distribution<int> points(2, 40), colour(0, 4);
    std::string list = "[";
    for (int k = 0; k < count; ++k) {
        double x = start(random), y = start(random);
        std::string pts;
        for (int p = points(random); p > 0; --p) {
            pts += (pts.empty() ? "" : ",") + std::to_string(x) + "," + std::to_string(y);
            x = std::clamp(x + step(random), 0.0, 1280.0);
            y = std::clamp(y + step(random), 0.0, 1280.0);
        }
        pts += "," + std::to_string(x) + "," + std::to_string(y);
        list += (k ? "," : "") + std::string(R"({"cmd":"brush","wpx":)") + std::to_string(width(random)) +
                R"(,"ci":)" + std::to_string(colour(random)) + R"(,"pts":[)" + pts + "]}";
    }
    return list + "]";
}

maker::input::Request request(const std::string& edits) {
    return *maker::input::read_request_text(R"({"mode":"keychain","image":{"width":1280,"height":1280,"rgba":""},"edits":)" +
                                            edits + "}");
}

void replay(benchmark::State& state, const std::string& edits) {
    const auto snapshot = picture();
    const auto r = request(edits);
    for (auto _ : state) {
        auto out = maker::edit::apply_edits(snapshot, r, nullptr);
        if (!out) state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
}

void BM_ApplyHundredBrushEdits(benchmark::State& state) { replay(state, brushes(100)); }
BENCHMARK(BM_ApplyHundredBrushEdits)->Unit(benchmark::kMillisecond);

void BM_ApplyNoEdits(benchmark::State& state) { replay(state, "[]"); }
BENCHMARK(BM_ApplyNoEdits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
