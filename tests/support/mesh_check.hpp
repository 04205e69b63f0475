#pragma once
// Checks a binary STL file with the two outside tools: admesh must find nothing to repair, and
// PrusaSlicer must call the mesh manifold. Answers the sizes PrusaSlicer reports.
#include "process.hpp"
#include "stl.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct MeshFacts {
    std::map<std::string, double> admesh;  // "Edges fixed" -> 0, ... (the "Original" column)
    std::map<std::string, std::string> slicer;  // "manifold" -> "yes", "size_x" -> "21.2", ...
};

inline std::string trim(std::string s) {
    auto b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

inline MeshFacts mesh_facts(const std::string& stl_path) {
    MeshFacts facts;
    // admesh repairs by default and reports what it did; only the report is wanted here.
    if (auto out = run_capture({"admesh", stl_path})) {
        std::istringstream lines(*out);
        for (std::string line; std::getline(lines, line);) {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string key = trim(line.substr(0, colon));
            std::istringstream rest(line.substr(colon + 1));
            double value;
            if (rest >> value) facts.admesh[key] = value;
            // "Number of parts :  1        Volume   :  1364.71" holds two facts.
            auto volume = line.find("Volume");
            auto second = volume == std::string::npos ? volume : line.find(':', volume);
            if (second != std::string::npos) {
                std::istringstream v(line.substr(second + 1));
                if (v >> value) facts.admesh["Volume"] = value;
            }
        }
    }
    if (auto out = run_capture({"prusa-slicer", "--info", stl_path})) {
        std::istringstream lines(*out);
        for (std::string line; std::getline(lines, line);) {
            auto eq = line.find(" = ");
            if (eq != std::string::npos) facts.slicer[trim(line.substr(0, eq))] = trim(line.substr(eq + 3));
        }
    }
    return facts;
}

// Writes the triangles as STL and expects a closed, consistently oriented mesh of `parts` shells.
inline MeshFacts expect_closed(const std::vector<float>& triangles, const std::string& label, int parts = 1) {
    testing_support::TempDir dir;
    const std::string path = (dir / "mesh.stl").string();
    testing_support::write_file(path, binary_stl(triangles));
    MeshFacts facts = mesh_facts(path);
    EXPECT_EQ(facts.admesh["Number of facets"], static_cast<double>(triangles.size() / 9)) << label;
    for (const char* key : {"Facets with 1 disconnected edge", "Facets with 2 disconnected edges",
                            "Facets with 3 disconnected edges", "Degenerate facets", "Edges fixed", "Facets removed",
                            "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"}) {
        EXPECT_TRUE(facts.admesh.count(key)) << label << ": admesh did not report " << key;
        EXPECT_EQ(facts.admesh[key], 0) << label << ": admesh " << key;
    }
    EXPECT_EQ(facts.admesh["Number of parts"], parts) << label;
    EXPECT_GT(facts.admesh["Volume"], 0) << label << ": the mesh is inside out";
    EXPECT_EQ(facts.slicer["manifold"], "yes") << label;
    EXPECT_EQ(facts.slicer["number_of_parts"], std::to_string(parts)) << label;
    return facts;
}

inline double slicer_number(const MeshFacts& facts, const std::string& key) {
    auto it = facts.slicer.find(key);
    return it == facts.slicer.end() ? -1 : std::stod(it->second);
}

}  // namespace test_support
