// The dish presets through varnok-invoke: their rounded walls are cut by the geometry script, every
// part of each build is a closed mesh admesh finds nothing to repair in, each build's 3MF export
// opens in the slicer as manifold, and its SVG export, for which the script rebuilds the dish whole
// and refuses parts that differ from the build's, is written: the dish built natively around the
// wall the script cut is the script's own dish to the bit.
#include "common/base64.hpp"
#include "maker/input.hpp"

#include "support/invoke_steps.hpp"
#include "support/kvrm_message.hpp"
#include "support/stl.hpp"
#include "support/stl_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using common::Json;
using testing_support::call;
using testing_support::InvokeSteps;
using testing_support::StepAnswer;

// 40 x 40 pixels: a light background around a red disc holding a blue square.
Json picture() {
    constexpr int kSide = 40;
    std::string rgba;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Offsets are taken from pixel (20, 20). The strict comparisons make the square 9
            // pixels wide (x from 16 to 24), and the disc reaches 15 pixels each way along the
            // axes (x from 5 to 35), so background is left on all four sides.
            const int dx = x - 20, dy = y - 20;
            const bool blue = std::abs(dx) < 5 && std::abs(dy) < 5;
            const bool red = dx * dx + dy * dy < 16 * 16;
            // Blue is tested before red because the square lies wholly inside the disc. At (20,
            // 20) both flags are true and the pixel must come out as 0, 0, 255.
            const unsigned char px[4] = {static_cast<unsigned char>(blue ? 0 : red ? 255 : 238),
                                         static_cast<unsigned char>(blue || red ? 0 : 238),
                                         static_cast<unsigned char>(blue ? 255 : red ? 0 : 238), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}};
}

TEST(MakerScriptDish, EachDishPresetBuildsClosedPartsAndExportsAManifold3mf) {
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"))
        << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
    std::vector<std::pair<std::string, Json>> presets;
    // The test follows the catalog, so a dish preset added there is covered without a change here.
    // A preset without "m" is passed over, but a dish preset without "v" makes at() throw.
    for (const Json& preset : maker::input::catalog().at("PRESETS"))
        if (preset.value("m", "") == "dia") presets.emplace_back(preset.value("nm", ""), preset.at("v"));
    // With no preset left, the loops below would run zero times and the test would pass without
    // having built anything.
    ASSERT_FALSE(presets.empty());

    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const std::string project = "11111111-2222-4333-8444-555555555555";
    const Json image = picture();
    Json steps = Json::array();
    // Each build, then the exports of that build.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Each preset takes three consecutive job numbers, and its answers stand at the same
        // indexes. For i = 2 the build is 6, the 3MF export 7 and the SVG export 8. Another export
        // per preset means changing the factor 3 here and in the checks.
        const int job = static_cast<int>(3 * i);
        steps.push_back(call("build_local_maker",
                             {{"connection", connection},
                              {"request", {{"mode", "dia"}, {"values", presets[i].second}, {"image", image}}},
                              {"projectId", project},
                              {"jobId", testing_support::job(job)}},
                             {{"rawOut", "build-" + std::to_string(i) + ".kvrm"}}));
        // The export has a job id of its own and names the build it exports through snapshotKey,
        // which must be the id given to the build just above.
        steps.push_back(call("export_local_maker",
                             {{"connection", connection}, {"projectId", project}, {"jobId", testing_support::job(job + 1)},
                              {"snapshotKey", testing_support::job(job)}, {"format", "3mf"}}));
        steps.push_back(call("export_local_maker",
                             {{"connection", connection}, {"projectId", project}, {"jobId", testing_support::job(job + 2)},
                              {"snapshotKey", testing_support::job(job)}, {"format", "svg"}}));
    }
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(steps);
    // The checks index answers by 3 * i + 0, 1 and 2, so a shorter list has to stop the test here,
    // before anything is read past its end.
    ASSERT_EQ(answers.size(), 3 * presets.size());

    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(presets[i].first);
        const StepAnswer& built = answers[3 * i];
        ASSERT_TRUE(built.is_bytes) << built.text();
        const auto [header, parts] = testing_support::read_kvrm(built.raw);
        ASSERT_TRUE(header.is_object()) << "not a well-formed preview message";
        bool wall = false;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::string label = header["parts"][p].value("name", "") + " #" + std::to_string(p);
            // The header describes the parts in the order of the triangle lists, so the index p
            // serves both. One part with this role is enough for the whole dish.
            wall = wall || header["parts"][p]["role"] == "vach";
            // The runner's directory is shared by all presets, so the name carries both the preset
            // and the part index, and no part overwrites another.
            const std::filesystem::path file =
                runner.dir() / ("part-" + std::to_string(i) + "-" + std::to_string(p) + ".stl");
            testing_support::write_file(file, test_support::binary_stl(parts[p]));
            std::optional<std::string> report = test_support::run_capture({"admesh", file.string()});
            ASSERT_TRUE(report) << label << ": admesh failed";
            std::map<std::string, double> a = testing_support::admesh_numbers(*report);
            // A triangle is nine floats, three corners of x, y and z: a list of 108 floats must be
            // reported as 12 facets.
            EXPECT_EQ(a["Number of facets"], static_cast<double>(parts[p].size() / 9)) << label;
            for (const char* repair : {"Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed",
                                       "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"}) {
                // Looking up a missing key with [] on a map inserts 0, which would pass as
                // "nothing repaired". The key must therefore be proved present before its value is
                // compared.
                ASSERT_TRUE(a.count(repair)) << label << ": admesh did not report " << repair << "\n" << *report;
                EXPECT_EQ(a[repair], 0) << label << ": " << repair << "\n" << *report;
            }
            EXPECT_GT(a["Volume"], 0) << label;
        }
        EXPECT_TRUE(wall) << "the dish has no wall";

        const StepAnswer& svg = answers[3 * i + 2];
        // A failed SVG export is recorded without ending the test, so the 3MF of the same dish
        // still gets checked.
        EXPECT_TRUE(svg.json.is_array()) << "the script's own rebuild differs: " << svg.text();

        const StepAnswer& exported = answers[3 * i + 1];
        ASSERT_TRUE(exported.json.is_array()) << exported.text();
        std::string bytes;
        // The exported file arrives as a JSON array with one number per byte. It has to be turned
        // back into raw bytes before the slicer can open it.
        for (const Json& b : exported.json) bytes.push_back(static_cast<char>(b.get<int>()));
        const std::filesystem::path file = runner.dir() / ("dish-" + std::to_string(i) + ".3mf");
        testing_support::write_file(file, bytes);
        std::optional<std::string> report = test_support::run_capture({"prusa-slicer", "--info", file.string()});
        ASSERT_TRUE(report) << "prusa-slicer --info failed";
        EXPECT_NE(report->find("manifold = yes"), std::string::npos) << *report;
        // Finding one "yes" doesn't rule out a "no" elsewhere in the report, so both searches are
        // needed.
        EXPECT_EQ(report->find("manifold = no"), std::string::npos) << *report;
    }
}

}  // namespace
