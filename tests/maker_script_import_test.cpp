// A keychain with a mesh from a file, end to end through varnok-invoke: a small cube welded into
// the product leaves every part a closed mesh and a 3MF the slicer reads as manifold; a file that
// is no mesh answers the geometry script's message.
#include "common/base64.hpp"

#include "support/invoke_steps.hpp"
#include "support/kvrm_message.hpp"
#include "support/mesh_check.hpp"
#include "support/stl.hpp"
#include "support/stl_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using common::Json;
using testing_support::call;
using testing_support::InvokeSteps;
using testing_support::StepAnswer;

// 32 x 32 pixels: a red square on a light background.
Json picture() {
    constexpr int kSide = 32;
    std::string rgba;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The square covers pixels 6 to 25 both ways, 20 of the 32, which leaves a border of 6
            // background pixels on each side.
            const bool red = x >= 6 && x < 26 && y >= 6 && y < 26;
            const unsigned char px[4] = {static_cast<unsigned char>(red ? 230 : 240), static_cast<unsigned char>(red ? 20 : 240),
                                         static_cast<unsigned char>(red ? 20 : 240), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}};
}

// A cube of `side` millimetres with a corner at the origin, its faces wound outwards.
std::vector<float> cube(float side) {
    const auto corner = [side](int i) {
        // The three low bits of the corner number choose x, y and z. Corner 5 is binary 101, so it
        // lies at (side, 0, side).
        return std::vector<float>{i & 1 ? side : 0.f, i & 2 ? side : 0.f, i & 4 ? side : 0.f};
    };
    // Each row walks one face counterclockwise as seen from outside. The first goes (0,0,0),
    // (0,1,0), (1,1,0), (1,0,0) in units of the side, which gives a normal pointing down, out of
    // the bottom. Reordering a row can turn its face inwards.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<float> out;
    for (const auto& q : quads)
        for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) {
            const std::vector<float> c = corner(k);
            out.insert(out.end(), c.begin(), c.end());
        }
    return out;
}

// The file's content travels as Base64 because a JSON string can't hold arbitrary bytes such as
// those of a binary STL.
Json mesh(const std::string& name, const std::string& bytes) {
    return {{"name", name}, {"data", common::base64_encode(bytes)}};
}

TEST(MakerScriptImport, AWeldedCubeLeavesClosedPartsAndAManifold3mfAndAFileThatIsNoMeshAnswersItsMessage) {
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"))
        << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const std::string project = "11111111-2222-4333-8444-555555555555";
    const Json values{{"size", 20}, {"impOn", true}, {"impOp", "han"}, {"impX", 2}};
    // The two builds differ only in the mesh file, so a different outcome can come only from that
    // file.
    const auto request = [&](const Json& file) {
        return Json{{"mode", "keychain"}, {"values", values}, {"image", picture()}, {"mesh", file}};
    };
    const std::vector<float> block = cube(6);
    const Json steps = Json::array({
        call("build_local_maker",
             {{"connection", connection}, {"request", request(mesh("khoi.stl", test_support::binary_stl(block)))},
              {"projectId", project}, {"jobId", testing_support::job(0)}},
             {{"rawOut", "welded.kvrm"}}),
        call("export_local_maker", {{"connection", connection}, {"projectId", project}, {"jobId", testing_support::job(1)},
                                    {"snapshotKey", testing_support::job(0)}, {"format", "3mf"}}),
        call("build_local_maker", {{"connection", connection}, {"request", request(mesh("khoi.obj", "not a mesh"))},
                                   {"projectId", project}, {"jobId", testing_support::job(2)}}),
    });
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(steps);
    // The order is fixed by the steps above: the welded build, its 3MF export, then the build with
    // the unusable file.
    ASSERT_EQ(answers.size(), 3u);

    ASSERT_TRUE(answers[0].is_bytes) << answers[0].text();
    const auto [header, parts] = testing_support::read_kvrm(answers[0].raw);
    ASSERT_TRUE(header.is_object()) << "not a well-formed preview message";
    // Every third float from index 2 on is a z, so the loop below finds the highest point over all
    // parts together. A 6 mm cube standing at z = 0 must bring it to 6.
    float top = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::string name = header["parts"][p].value("name", "");
        EXPECT_NE(name, "Khối nhập thêm") << "a welded cube is no part of its own";
        test_support::expect_closed(parts[p], name + " #" + std::to_string(p));
        for (std::size_t i = 2; i < parts[p].size(); i += 3) top = std::max(top, parts[p][i]);
    }
    // The cube stands on the product's bottom, taller than the keychain itself.
    EXPECT_FLOAT_EQ(top, 6.f);
    // The measurement in the header must agree with the height found in the triangles, so it has
    // to take in the welded cube as well.
    EXPECT_FLOAT_EQ(header["measurements"].value("day", 0.f), 6.f);

    ASSERT_TRUE(answers[1].json.is_array()) << answers[1].text();
    // The export answer lists the file's bytes as numbers, which are joined again here and saved
    // for the slicer to read.
    std::string bytes;
    for (const Json& b : answers[1].json) bytes.push_back(static_cast<char>(b.get<int>()));
    const std::filesystem::path file = runner.dir() / "welded.3mf";
    testing_support::write_file(file, bytes);
    std::optional<std::string> report = test_support::run_capture({"prusa-slicer", "--info", file.string()});
    ASSERT_TRUE(report) << "prusa-slicer --info failed";
    // The slicer judges the exported file on its own, apart from the preview's triangles checked
    // above. The report must hold a "yes" and no "no" at all.
    EXPECT_NE(report->find("manifold = yes"), std::string::npos) << *report;
    EXPECT_EQ(report->find("manifold = no"), std::string::npos) << *report;

    // The last build must fail as an answer, not as a crash of the run: no bytes come back, and
    // the text carries the message meant for the user.
    EXPECT_FALSE(answers[2].is_bytes);
    EXPECT_NE(answers[2].text().find("Tệp khối nhập không có tam giác nào."), std::string::npos) << answers[2].text();
}

}  // namespace
