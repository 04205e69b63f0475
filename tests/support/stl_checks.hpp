#pragma once
// Checks an STL file with two tools written elsewhere: admesh (connectivity, orientation,
// normals, volume, and whether anything had to be repaired) and the slicer's `--info` (facet
// count, size, manifold). Both are installed by tools/install-deps.sh; a missing one fails the
// test with a message that says so, rather than letting it pass unchecked.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace testing_support {

struct StlExpectation {
    int facets;
    double size_x, size_y, size_z;
    double volume;
    double tolerance = 1e-3;  // millimetres, and relative for the volume
};

inline bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// "Label : 12   12" and "Label : 1   Other : 6000.0" lines: the first number under the label,
// a second one in the same column group under label + " (final)".
inline std::map<std::string, double> admesh_numbers(const std::string& report) {
    static const std::regex field(R"(([A-Za-z][A-Za-z ]*[A-Za-z])\s*:\s*(-?[0-9][0-9.]*)(?:[ \t]+(-?[0-9][0-9.]*))?)");
    std::map<std::string, double> numbers;
    std::stringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        for (std::sregex_iterator it(line.begin(), line.end(), field), end; it != end; ++it) {
            numbers[(*it)[1]] = std::stod((*it)[2]);
            if ((*it)[3].matched) numbers[std::string((*it)[1]) + " (final)"] = std::stod((*it)[3]);
        }
    return numbers;
}

// "key = value" lines.
inline std::map<std::string, std::string> slicer_info(const std::string& report) {
    static const std::regex field(R"(^\s*([a-z_]+)\s*=\s*(.*?)\s*$)");
    std::map<std::string, std::string> info;
    std::stringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, field)) info[m[1]] = m[2];
    }
    return info;
}

inline void expect_clean_stl(const std::filesystem::path& file, const StlExpectation& want) {
    ASSERT_TRUE(on_path("admesh")) << "admesh is not installed; tools/install-deps.sh installs it";
    ASSERT_TRUE(on_path("prusa-slicer")) << "prusa-slicer is not installed; tools/install-deps.sh installs it";

    std::optional<std::string> admesh = test_support::run_capture({"admesh", file.string()});
    ASSERT_TRUE(admesh) << "admesh failed on " << file;
    const std::map<std::string, double> a = admesh_numbers(*admesh);
    auto number = [&](const std::string& key) {
        auto it = a.find(key);
        return it == a.end() ? -1.0 : it->second;
    };
    EXPECT_NE(admesh->find("File type          : Binary STL file"), std::string::npos) << *admesh;
    EXPECT_EQ(number("Number of facets"), want.facets) << *admesh;
    EXPECT_EQ(number("Number of facets (final)"), want.facets) << *admesh;
    for (const char* repair : {"Total disconnected facets", "Total disconnected facets (final)", "Degenerate facets",
                               "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges",
                               "Normals fixed"})
        EXPECT_EQ(number(repair), 0) << repair << "\n" << *admesh;
    EXPECT_EQ(number("Number of parts"), 1) << *admesh;
    EXPECT_NEAR(number("Volume"), want.volume, want.volume * want.tolerance) << *admesh;

    std::optional<std::string> slicer = test_support::run_capture({"prusa-slicer", "--info", file.string()});
    ASSERT_TRUE(slicer) << "prusa-slicer --info failed on " << file;
    std::map<std::string, std::string> s = slicer_info(*slicer);
    EXPECT_EQ(s["number_of_facets"], std::to_string(want.facets)) << *slicer;
    EXPECT_EQ(s["manifold"], "yes") << *slicer;
    EXPECT_EQ(s["number_of_parts"], "1") << *slicer;
    auto size = [&](const char* key) { return s.count(key) ? std::stod(s[key]) : -1.0; };
    EXPECT_NEAR(size("size_x"), want.size_x, want.tolerance) << *slicer;
    EXPECT_NEAR(size("size_y"), want.size_y, want.tolerance) << *slicer;
    EXPECT_NEAR(size("size_z"), want.size_z, want.tolerance) << *slicer;
}

}  // namespace testing_support
