// The path the geometry programs take: a bundled manifold-3d program, its WebAssembly handed in
// as bytes and instantiated synchronously, answering the same in the host as under node.
#include "native_js/session.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using common::Json;
using native_js::FontInput;
using native_js::jsc::Session;

const std::string kProgram = VARNOK_BINARY_DIR "/fixtures/native_js/manifold_cube.js.gz";
const std::string kWasm = VARNOK_SOURCE_DIR "/node_modules/manifold-3d/manifold.wasm";
const std::string kNodeHost = VARNOK_SOURCE_DIR "/tests/fixtures/native_js/node_host.mjs";

Json under_node(const Json& request) {
    auto out = test_support::run_capture(
        {"node", kNodeHost, kProgram, common::dump_compact(request), "__manifold.wasm=" + kWasm});
    if (!out) return Json("node failed");
    return Json::parse(*out).at("answer");
}

TEST(ScriptHostManifold, CubeMinusSphereMatchesNode) {
    const auto program = test_support::read_file(kProgram);
    const auto wasm = test_support::read_file(kWasm);
    ASSERT_FALSE(program.empty()) << kProgram;
    ASSERT_FALSE(wasm.empty()) << kWasm;
    auto loaded = Session::load(program);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto& session = *loaded.value();

    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        Json request;
        double expected_volume;  // of the exact solids; the mesh's sphere is a little smaller
    };
    // A sphere of radius 13 pokes out through all six faces of the 20 mm cube: six caps 3 mm high.
    const double caps = 6 * pi * 9 * (3 * 13 - 3) / 3;
    const std::vector<Case> cases = {
        {"sphere through the faces", {{"size", 20}, {"radius", 13}, {"segments", 48}},
         8000 - (4 * pi * 13 * 13 * 13 / 3 - caps)},
        // The second build reuses the module instantiated by the first.
        {"sphere inside the cube", {{"size", 20}, {"radius", 8}, {"segments", 32}}, 8000 - 4 * pi * 512 / 3},
    };
    const std::atomic<bool> cancel{false};
    for (const auto& c : cases) {
        const FontInput fonts[] = {{"__manifold.wasm", wasm}};
        auto got = session.build(c.request, fonts, cancel);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
        const Json& answer = got.value();
        EXPECT_EQ(answer, under_node(c.request)) << c.name;
        EXPECT_GT(answer.at("triangles").get<int>(), 100) << c.name;
        EXPECT_NEAR(answer.at("volume").get<double>(), c.expected_volume, 0.05 * c.expected_volume) << c.name;
    }
    EXPECT_FALSE(session.interrupted());
}

}  // namespace
