// The Maker studio's rebuild after a value change at its largest processing resolution: the
// default keychain (ring, raised colours split into their pieces) of the studio benchmark's
// 1,280 px picture (three flat colour areas on a white card, on a transparent ground), built
// through native_maker::build as the build command calls it, again and again as the size changes
// between 40 and 41 mm: the picture's tracing is kept from the design's first build, and the page
// already holds the preview picture. Beside it in the same rounds, as the machine's measure, a mask
// on the same padded canvas (2,036 px a side) grown and shrunk again by the weld's distance, each
// step over the whole canvas. The design's first build is left out and reported as `first_build_ms`.
#include "interleaved.hpp"
#include "maker_calls.hpp"

#include "maker/edit.hpp"
#include "maker/input.hpp"
#include "maker/masks.hpp"
#include "native_image/connection.hpp"
#include "native_maker/jobs.hpp"
#include "native_maker/state.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace {

using common::Json;
using Mask = maker::contours::Mask;

constexpr std::uint32_t kSide = 1280;
constexpr std::uint32_t kCanvas = 2036;
constexpr const char* kProject = "3c4d5e6f-7a8b-4c9d-8e0f-2a3b4c5d6e7f";
const native_image::Connection kConnection{"", ""};

// The studio benchmark's picture (tests/e2e/picture.mjs): a red disc, a blue square and a green
// bar on a white card, on a transparent ground.
maker::vectorize::Picture three_areas(std::uint32_t side) {
    maker::vectorize::Picture p{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const double u = static_cast<double>(x) / side, v = static_cast<double>(y) / side;
            std::uint8_t rgba[4] = {0, 0, 0, 0};
            const auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
                rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = 255;
            };
            if (v > 0.1 && v < 0.9 && u > 0.1 && u < 0.9) put(250, 250, 250);
            if ((u - 0.35) * (u - 0.35) + (v - 0.35) * (v - 0.35) < 0.04) put(220, 30, 40);
            if (u > 0.55 && u < 0.85 && v > 0.2 && v < 0.5) put(30, 60, 200);
            if (u > 0.2 && u < 0.8 && v > 0.65 && v < 0.8) put(40, 170, 60);
            std::copy_n(rgba, 4, &p.rgba[(std::size_t{y} * side + x) * 4]);
        }
    return p;
}

void BM_KeychainRebuild1280(benchmark::State& state) {
    const maker::vectorize::Picture picture = three_areas(kSide);
    std::optional<maker::input::Request> requests[2];
    for (int k = 0; k < 2; ++k) {
        auto read = maker::input::read_request(bench::request_json("keychain", picture, {{"size", 40 + k}, {"res", "1280"}}));
        if (!read) return state.SkipWithError(read.error().c_str());
        requests[k] = std::move(*read);
    }
    native_maker::MakerState maker;
    std::optional<std::string> known_preview;
    int n = 0;
    const auto build = [&](int k) {
        return [&, k]() -> std::optional<std::string> {
            maker::input::Request copy = *requests[k];
            auto message = native_maker::build(maker, kConnection, std::move(copy), kProject, bench::job_id(n++),
                                               known_preview, bench::resources());
            if (!message) return message.error();
            benchmark::DoNotOptimize(message);
            return std::nullopt;
        };
    };
    const auto first = bench::Clock::now();
    if (auto error = build(0)()) return state.SkipWithError(error->c_str());
    state.counters["first_build_ms"] = bench::ms_since(first);
    {
        auto session = maker.vector_session->lock();
        if (session->kept_preview()) known_preview = session->kept_preview()->hash;
    }

    // A body as large as the picture's card grown by its outline, and the ring beside it.
    Mask joined(std::size_t{kCanvas} * kCanvas, 0);
    (void)maker::masks::add_disc(joined, kCanvas, kCanvas, 1018, 1018, 640, nullptr);
    (void)maker::masks::add_disc(joined, kCanvas, kCanvas, 1018, 300, 128, nullptr);
    const auto closing = [&]() -> std::optional<std::string> {
        auto grown = maker::edit::offset(joined, kCanvas, kCanvas, nullptr, 25.6);
        if (!grown) return grown.error();
        auto closed = maker::edit::offset(*grown, kCanvas, kCanvas, nullptr, -25.6);
        if (!closed) return closed.error();
        benchmark::DoNotOptimize(closed);
        return std::nullopt;
    };

    bench::Rounds rounds(state, "KeychainRebuild1280", "native_maker::build, size 40/41 mm, picture kept",
                         "a 2036 px canvas grown and shrunk by 25.6 px");
    int round = 0;
    for (auto _ : state) {
        if (!rounds.reference(closing) || !rounds.subject(build(++round % 2))) return;
    }
    rounds.finish({});
}
BENCHMARK(BM_KeychainRebuild1280)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

VARNOK_INTERLEAVED_MAIN();
