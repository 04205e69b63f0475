#pragma once
// Glyphs, settings and outside checks for the charm and solid tests: real letters from a font in
// node_modules, hand-made outlines for the shapes a font rarely has, the manifold-3d oracle, and
// the admesh and slicer check of a mesh written by the project's own STL writer.
#include "charm/input.hpp"
#include "common/json.hpp"
#include "fonts/outlines.hpp"
#include "local_geometry/stl.hpp"
#include "font_fixtures.hpp"
#include "process.hpp"
#include "stl_checks.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The letters of `text` from Be Vietnam Pro Bold, `size` mm tall; empty when the font is missing.
inline std::vector<keycap::Glyph> font_glyphs(const std::string& text, double size = 14) {
    const std::vector<std::uint8_t> font = test_support::read_file(kBeVietnamBold.string());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto glyphs = fonts::outlines(font, text, size, cancel);
    return glyphs ? *glyphs : std::vector<keycap::Glyph>{};
}

inline keycap::Ring rectangle(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Two squares `apart` mm from each other along x: an "om" body that no closing joins.
inline keycap::Glyph two_pieces(const std::string& name, double apart) {
    const double h = apart / 2;
    return {name, {{rectangle(-h - 3, -3, -h, 3), {}}, {rectangle(h, -3, h + 3, 3), {}}}};
}

// The settings of a charm build in their JSON form, `charm` as given (absent when null).
inline common::Json charm_parameters(const std::string& mode, double size, const common::Json& shape,
                                     double height = 1) {
    common::Json p = {{"mode", mode}, {"height", height}, {"bed", 180}, {"gap", 4},
                      {"baseColor", "#e8784c"}, {"textColor", "#ffffff"}, {"size", size}};
    if (!shape.is_null()) p["charm"] = shape;
    return p;
}

inline charm::Input charm_input(const common::Json& parameters, std::vector<keycap::Glyph> glyphs) {
    charm::Input input;
    std::optional<std::string> refused = charm::read_parameters(parameters, input.parameters);
    EXPECT_FALSE(refused) << *refused;
    input.glyphs = std::move(glyphs);
    return input;
}

// Runs tests/support/charm_oracle.mjs over the cases; null when node or manifold-3d failed.
inline common::Json manifold_oracle(const common::Json& cases) {
    TempDir dir;
    write_file(dir / "cases.json", cases.dump());
    auto text = test_support::run_capture(
        {"node", std::string(VARNOK_SOURCE_DIR) + "/tests/support/charm_oracle.mjs", (dir / "cases.json").string()});
    if (!text) return nullptr;
    return common::Json::parse(*text);
}

inline std::string stl_input(const std::vector<float>& triangles) {
    std::string bytes(triangles.size() * 8, '\0');
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const double v = triangles[i];
        std::memcpy(&bytes[8 * i], &v, 8);
    }
    return bytes;
}

// Writes the triangles with local_geometry::stl and expects admesh to repair nothing and the
// slicer to call the mesh manifold, with `parts` shells. Answers admesh's volume.
inline double expect_printable(const std::vector<float>& triangles, const std::string& label, int parts = 1) {
    if (!on_path("admesh") || !on_path("prusa-slicer")) {
        ADD_FAILURE() << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
        return 0;
    }
    auto stl = local_geometry::stl(stl_input(triangles));
    if (!std::holds_alternative<std::string>(stl)) {
        ADD_FAILURE() << label << ": " << std::get<local_geometry::StlError>(stl).text;
        return 0;
    }
    TempDir dir;
    const std::filesystem::path file = dir / "mesh.stl";
    write_file(file, std::get<std::string>(stl));
    const std::optional<std::string> admesh = test_support::run_capture({"admesh", file.string()});
    if (!admesh) {
        ADD_FAILURE() << label << ": admesh failed";
        return 0;
    }
    std::map<std::string, double> a = admesh_numbers(*admesh);
    EXPECT_EQ(a["Number of facets"], static_cast<double>(triangles.size() / 9)) << label;
    for (const char* repair : {"Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed",
                               "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"}) {
        EXPECT_TRUE(a.count(repair)) << label << ": admesh did not report " << repair;
        EXPECT_EQ(a[repair], 0) << label << ": " << repair << "\n" << *admesh;
    }
    EXPECT_EQ(a["Number of parts"], parts) << label;
    const std::optional<std::string> slicer = test_support::run_capture({"prusa-slicer", "--info", file.string()});
    EXPECT_TRUE(slicer) << label << ": prusa-slicer --info failed";
    if (slicer) {
        std::map<std::string, std::string> s = slicer_info(*slicer);
        EXPECT_EQ(s["manifold"], "yes") << label;
        EXPECT_EQ(s["number_of_parts"], std::to_string(parts)) << label;
    }
    return a["Volume"];
}

}  // namespace testing_support
