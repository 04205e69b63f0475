// The products the geometry script makes solids of (clicky keycaps, straps and charm clickers),
// end to end through varnok-invoke: each mode's default preset builds from a small drawn picture,
// every part of the preview message is a closed mesh admesh finds nothing to repair in, and a 3MF
// export of the build opens in the slicer as manifold.
#include "common/base64.hpp"

#include "support/invoke_steps.hpp"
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

// 64 x 64 pixels: a light background around a red disc holding a blue square.
Json picture() {
    constexpr int kSide = 64;
    std::string rgba;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - 32, dy = y - 32;
            const bool blue = std::abs(dx) < 8 && std::abs(dy) < 8;
            const bool red = dx * dx + dy * dy < 26 * 26;
            const unsigned char px[4] = {static_cast<unsigned char>(blue ? 0 : red ? 255 : 238),
                                         static_cast<unsigned char>(blue || red ? 0 : 238),
                                         static_cast<unsigned char>(blue ? 255 : red ? 0 : 238), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}};
}

// The header and each part's floats of a preview message; a null header when it is malformed.
std::pair<Json, std::vector<std::vector<float>>> read_message(const std::string& m) {
    if (m.size() < 8 || m.compare(0, 4, "KVRM") != 0) return {};
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[4 + i])) << (8 * i);
    if (8 + static_cast<std::size_t>(length) > m.size()) return {};
    Json header = Json::parse(m.substr(8, length));
    std::vector<std::vector<float>> parts;
    std::size_t at = (8 + static_cast<std::size_t>(length) + 3) / 4 * 4;
    for (const Json& count : header.at("triangleCounts")) {
        const std::size_t floats = count.get<std::size_t>();
        if (at + 4 * floats > m.size()) return {};
        std::vector<float> part(floats);
        std::memcpy(part.data(), m.data() + at, 4 * floats);
        parts.push_back(std::move(part));
        at += 4 * floats;
    }
    if (at != m.size()) return {};
    return {std::move(header), std::move(parts)};
}

// The defaults, with letters on the charm clicker's keys: the build job hands the script the
// default font for them.
Json values_of(const std::string& mode) {
    return mode == "charmclick" ? Json{{"ccChu", "AB"}} : Json::object();
}

TEST(MakerScriptModes, EachModesDefaultBuildsClosedPartsAndExportsAManifold3mf) {
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"))
        << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
    const std::vector<std::string> modes = {"clicky", "strap", "charmclick"};
    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const std::string project = "11111111-2222-4333-8444-555555555555";
    const Json image = picture();
    Json steps = Json::array();
    for (std::size_t i = 0; i < modes.size(); ++i)
        steps.push_back(call("build_local_maker",
                             {{"connection", connection},
                              {"request", {{"mode", modes[i]}, {"values", values_of(modes[i])}, {"image", image}}},
                              {"projectId", project},
                              {"jobId", testing_support::job(static_cast<int>(i))}},
                             {{"rawOut", "build-" + std::to_string(i) + ".kvrm"}}));
    // The export works on the last build.
    steps.push_back(call("export_local_maker",
                         {{"connection", connection}, {"projectId", project}, {"jobId", testing_support::job(9)},
                          {"snapshotKey", testing_support::job(static_cast<int>(modes.size()) - 1)}, {"format", "3mf"}}));
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(steps);
    ASSERT_EQ(answers.size(), modes.size() + 1);

    for (std::size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(modes[i]);
        ASSERT_TRUE(answers[i].is_bytes) << answers[i].text();
        const auto [header, parts] = read_message(answers[i].raw);
        ASSERT_TRUE(header.is_object()) << "not a well-formed preview message";
        ASSERT_FALSE(parts.empty());
        EXPECT_GT(header["measurements"].value("day", 0.0), 0.0);
        if (modes[i] == "charmclick") {
            bool lettered = false;
            for (const Json& part : header["parts"]) lettered = lettered || part.value("name", "") == "Keycap — chữ nổi";
            EXPECT_TRUE(lettered) << header["parts"].dump();
        }
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::string label = header["parts"][p].value("name", "") + " #" + std::to_string(p);
            const std::filesystem::path file = runner.dir() / ("part-" + std::to_string(i) + "-" + std::to_string(p) + ".stl");
            testing_support::write_file(file, test_support::binary_stl(parts[p]));
            std::optional<std::string> report = test_support::run_capture({"admesh", file.string()});
            ASSERT_TRUE(report) << label << ": admesh failed";
            std::map<std::string, double> a = testing_support::admesh_numbers(*report);
            EXPECT_EQ(a["Number of facets"], static_cast<double>(parts[p].size() / 9)) << label;
            for (const char* repair : {"Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed",
                                       "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"}) {
                ASSERT_TRUE(a.count(repair)) << label << ": admesh did not report " << repair << "\n" << *report;
                EXPECT_EQ(a[repair], 0) << label << ": " << repair << "\n" << *report;
            }
            EXPECT_GT(a["Volume"], 0) << label;
        }
    }

    const StepAnswer& exported = answers.back();
    ASSERT_TRUE(exported.json.is_array()) << exported.text();
    std::string bytes;
    for (const Json& b : exported.json) bytes.push_back(static_cast<char>(b.get<int>()));
    const std::filesystem::path file = runner.dir() / "product.3mf";
    testing_support::write_file(file, bytes);
    std::optional<std::string> report = test_support::run_capture({"prusa-slicer", "--info", file.string()});
    ASSERT_TRUE(report) << "prusa-slicer --info failed";
    EXPECT_NE(report->find("manifold = yes"), std::string::npos) << *report;
    EXPECT_EQ(report->find("manifold = no"), std::string::npos) << *report;
}

}  // namespace
