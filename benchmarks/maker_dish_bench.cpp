// The rounded dish, whose wall's roundings only the geometry script cuts (the core makes the
// straight prisms natively, from the picture traced once for the design, and the script cuts the
// wall with the solid library), of a 520-pixel cartoon through native_maker::build as the build
// command calls it, again and again as a person trying roundings on one picture builds it: the
// catalog's dish (its floor-to-wall fillet), the same dish with its rim rounded as well (1 mm), as
// a quarter round and as a chamfer, and on the catalog's thickest wall (10 mm) with the rim at its
// largest (5 mm, which the wall lowers to 4.9 mm), where each rounded edge is cut into the most
// slices. Held to a time of its own; beside it in the same rounds, as the machine's measure, the
// default keychain of the same picture built natively from the picture (its design's caches
// released before each build, so that it vectorises every time, as the dish did when the script
// built it whole). The session's first build, which traces the picture and loads the script and
// the solid library, is left out and reported as `first_build_ms`.
#include "interleaved.hpp"
#include "maker_calls.hpp"

#include "maker/input.hpp"
#include "native_image/connection.hpp"
#include "native_maker/jobs.hpp"

#include <cstdio>
#include <string>

namespace {

using common::Json;

constexpr std::uint32_t kSide = 520;
constexpr const char* kDishProject = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kKeychainProject = "2b3c4d5e-6f7a-4b8c-9d0e-1f2a3b4c5d6e";
const native_image::Connection kConnection{"", ""};

void dish(benchmark::State& state, const char* name, const Json& values, double goal_ms) {
    const maker::vectorize::Picture picture = bench::cartoon(kSide);
    auto dish_request = maker::input::read_request(bench::request_json("dia", picture, values));
    auto keychain_request = maker::input::read_request(bench::request_json("keychain", picture));
    if (!dish_request || !keychain_request) return state.SkipWithError("the request is refused");
    native_maker::MakerState maker;
    int n = 0;
    auto build = [&](const maker::input::Request& request, const char* project) {
        return [&maker, &n, wanted = &request, project]() -> std::optional<std::string> {
            maker::input::Request copy = *wanted;
            auto message = native_maker::build(maker, kConnection, std::move(copy), project, bench::job_id(n++), std::nullopt,
                                               bench::resources());
            if (!message) return message.error();
            return std::nullopt;
        };
    };
    const auto first = bench::Clock::now();
    if (auto error = build(*dish_request, kDishProject)()) return state.SkipWithError(error->c_str());
    const double first_ms = bench::ms_since(first);
    state.counters["first_build_ms"] = first_ms;

    bench::Rounds rounds(state, name, "native_maker::build of the dish (wall cut by the script)",
                         "native_maker::build of the keychain, picture not kept");
    for (auto _ : state) {
        if (auto error = native_maker::release(maker, kConnection, kKeychainProject))
            return state.SkipWithError(error->c_str());
        if (!rounds.reference(build(*keychain_request, kKeychainProject)) ||
            !rounds.subject(build(*dish_request, kDishProject)))
            return;
    }
    char note[80];
    std::snprintf(note, sizeof note, "the session's first build %.0f ms", first_ms);
    rounds.finish({std::nullopt, goal_ms}, note);
}

void BM_Dish520(benchmark::State& state) { dish(state, "Dish520", Json::object(), 500); }
void BM_DishRoundRim520(benchmark::State& state) { dish(state, "DishRoundRim520", {{"diaBoMieng", 1.0}}, 3000); }
void BM_DishChamferedRim520(benchmark::State& state) {
    dish(state, "DishChamferedRim520", {{"diaBoMieng", 1.0}, {"diaBoMiengKieu", "vat"}}, 3000);
}
void BM_DishThickWallRoundRim520(benchmark::State& state) {
    dish(state, "DishThickRoundRim520", {{"diaVachDay", 10.0}, {"diaBoMieng", 5.0}}, 3000);
}
void BM_DishThickWallChamferedRim520(benchmark::State& state) {
    dish(state, "DishThickChamferRim520", {{"diaVachDay", 10.0}, {"diaBoMieng", 5.0}, {"diaBoMiengKieu", "vat"}}, 3000);
}
BENCHMARK(BM_Dish520)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DishRoundRim520)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DishChamferedRim520)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DishThickWallRoundRim520)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DishThickWallChamferedRim520)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

VARNOK_INTERLEAVED_MAIN()
