#include "common/embedded_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
