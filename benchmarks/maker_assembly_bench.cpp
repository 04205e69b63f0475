// The native product from a 520 x 520 cartoon-like picture: vectorise at the default settings and
// assemble the default keychain (ring, raised colours), and the same picture as a default lego
// plate. Each reports the peak resident memory of the process after its runs (VmHWM).
#include "maker/assembly.hpp"
#include "maker/input.hpp"
#include "maker/vectorize.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSide = 520;

// A white background, a yellow face with two dark eyes and a red mouth, a blue hat.
maker::vectorize::Picture cartoon() {
    maker::vectorize::Picture p{kSide, kSide, std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4, 255)};
    auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* q = &p.rgba[(std::size_t{y} * kSide + x) * 4];
        q[0] = r, q[1] = g, q[2] = b;
    };
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const double dx = x - 260.0, dy = y - 290.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (y > 60 && y < 170 && x > 150 && x < 370) put(x, y, 30, 60, 200);
            else if (d < 190) {
                const double ex = std::abs(dx) - 70, ey = dy + 40;
                if (ex * ex + ey * ey < 28 * 28) put(x, y, 20, 20, 20);
                else if (dy > 50 && dy < 90 && std::abs(dx) < 90) put(x, y, 210, 30, 30);
                else put(x, y, 250, 210, 40);
            }
        }
    return p;
}

maker::input::Request request(const std::string& mode) {
    common::Json r = {{"mode", mode}, {"image", {{"width", kSide}, {"height", kSide}, {"rgba", ""}}}};
    return *maker::input::read_request(r);
}

long peak_kb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void build(benchmark::State& state, const std::string& mode) {
    const maker::input::Request req = request(mode);
    const maker::input::Settings s = *req.settings();
    maker::vectorize::Input in;
    in.settings = {s.k, s.denoise, s.smooth, s.minA, s.eps, s.tension};
    in.picture = cartoon();
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto snapshot = maker::vectorize::vectorize(in, nullptr);
        if (!snapshot) {
            state.SkipWithError(snapshot.error().c_str());
            return;
        }
        auto out = maker::products::build_keychain_with_text(req, *snapshot, std::nullopt, nullptr);
        if (!out) {
            state.SkipWithError(out.error().c_str());
            return;
        }
        triangles = 0;
        for (const auto& part : out->parts) triangles += part.triangles.size() / 9;
        benchmark::DoNotOptimize(out);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peak_kb"] = static_cast<double>(peak_kb());
}

void BM_DefaultKeychain520(benchmark::State& state) { build(state, "keychain"); }
BENCHMARK(BM_DefaultKeychain520)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DefaultLegoPlate520(benchmark::State& state) { build(state, "lego"); }
BENCHMARK(BM_DefaultLegoPlate520)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
