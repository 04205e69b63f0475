#include "common/embedded_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The native half must read the very bytes the page imports: one file, two readers.
TEST(EmbeddedData, EveryDataFileIsCarriedByteForByte) {
    const std::filesystem::path dir = std::filesystem::path(VARNOK_SOURCE_DIR) / "data";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        ++files;
        const std::string name = entry.path().filename().string();
        auto bytes = common::embedded_data(name);
        ASSERT_TRUE(bytes.has_value()) << name;
        EXPECT_EQ(std::string(*bytes), read_file(entry.path())) << name;
    }
    EXPECT_EQ(common::embedded_data_names().size(), files);
    EXPECT_FALSE(common::embedded_data("missing.json").has_value());
    EXPECT_FALSE(common::embedded_data("").has_value());
}

}  // namespace

#include "common/embedded_geometry.hpp"
#include "native_js/session.hpp"

namespace {

// The geometry programs are bundled at build time and carried beside the WebAssembly modules they
// build with, which must be the very files of the installed packages the programs were bundled with.
TEST(EmbeddedGeometry, CarriesTheProgramsAndTheirModules) {
    const std::filesystem::path modules = std::filesystem::path(VARNOK_SOURCE_DIR) / "node_modules";
    for (const auto& [name, file] : {std::pair{"__manifold.wasm", modules / "manifold-3d/manifold.wasm"},
                                     std::pair{"__harfbuzz.wasm", modules / "harfbuzzjs/dist/harfbuzz.wasm"}}) {
        auto carried = common::embedded_geometry(name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(carried.data()), carried.size()), read_file(file)) << name;
    }
    for (const char* program : {"timetable.js.gz", "text.js.gz"}) {
        auto bytes = common::embedded_geometry(program);
        ASSERT_FALSE(bytes.empty()) << program;
        auto session = native_js::jsc::Session::load(bytes);
        EXPECT_TRUE(session.ok()) << program << ": " << session.error();
    }
    EXPECT_TRUE(common::embedded_geometry("manifold.wasm").empty());
    EXPECT_TRUE(common::embedded_geometry("harfbuzz.wasm").empty());
}

}  // namespace
