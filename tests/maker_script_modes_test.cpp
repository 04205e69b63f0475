// Every preset of the Maker catalog (and a charm clicker with letters on its keys), end to end
// through varnok-invoke: each builds from a small
// drawn picture (natively or through the geometry script, whichever road the request takes),
// every part of the preview message is a closed mesh admesh finds nothing to repair in, and the 3MF
// export of each build opens in the slicer as manifold. The presets cover every mode's defaults.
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

// side x side pixels (64 unless asked): a light background around a red disc holding a blue square.
Json picture(int kSide = 64) {
    std::string rgba;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            const bool blue = std::abs(dx) < kSide / 8 && std::abs(dy) < kSide / 8;
            const bool red = dx * dx + dy * dy < (kSide * 13 / 32) * (kSide * 13 / 32);
            const unsigned char px[4] = {static_cast<unsigned char>(blue ? 0 : red ? 255 : 238),
                                         static_cast<unsigned char>(blue || red ? 0 : 238),
                                         static_cast<unsigned char>(blue ? 255 : red ? 0 : 238), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}};
}

// The values the studio sends for a preset: the mode's own preset, then the preset's values.
Json preset_values(const Json& preset) {
    Json values = maker::input::catalog().at("MODEPRESET").value(preset.at("m").get<std::string>(), Json::object());
    const Json own = preset.value("v", Json::object());
    for (const auto& [key, value] : own.items()) values[key] = value;
    return values;
}

TEST(MakerScriptModes, EveryPresetBuildsClosedPartsAndExportsAManifold3mf) {
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"))
        << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
    Json presets = maker::input::catalog().at("PRESETS");
    // Letters on the charm clicker's keys: the build job hands the script the default font for them.
    presets.push_back({{"nm", "Charm clicker, keys lettered"}, {"m", "charmclick"}, {"v", {{"ccChu", "AB"}}}});
    // The script's own bodies bevelled, with the request's text standing on the picture.
    presets.push_back({{"nm", "Charm clicker, bevelled, text on the charm"},
                       {"m", "charmclick"},
                       {"v", {{"topBevel", true}, {"bevelChu", true}, {"topBevelShape", "bac"}}},
                       {"text", {{"s", "Hi"}, {"font", "BeVietnamProBold"}, {"side", "on"}}}});
    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const std::string project = "11111111-2222-4333-8444-555555555555";
    const Json image = picture();
    Json steps = Json::array();
    std::vector<std::string> names;
    // Each export follows its build: the native side exports only its last build.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Json& preset = presets[i];
        names.push_back(preset.at("nm").get<std::string>() + " (" + preset.at("m").get<std::string>() + ")");
        Json request{{"mode", preset.at("m")}, {"values", preset_values(preset)}, {"image", image}};
        if (preset.contains("text")) request["text"] = preset.at("text");
        steps.push_back(call("build_local_maker",
                             {{"connection", connection},
                              {"request", std::move(request)},
                              {"projectId", project},
                              {"jobId", testing_support::job(static_cast<int>(2 * i))}},
                             {{"rawOut", "build-" + std::to_string(i) + ".kvrm"}}));
        steps.push_back(call("export_local_maker",
                             {{"connection", connection}, {"projectId", project},
                              {"jobId", testing_support::job(static_cast<int>(2 * i + 1))},
                              {"snapshotKey", testing_support::job(static_cast<int>(2 * i))}, {"format", "3mf"}}));
    }
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(steps);
    ASSERT_EQ(answers.size(), 2 * names.size());

    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const StepAnswer& built = answers[2 * i];
        if (!built.is_bytes) {
            ADD_FAILURE() << built.text();
            continue;
        }
        const auto [header, parts] = testing_support::read_kvrm(built.raw);
        EXPECT_TRUE(header.is_object()) << "not a well-formed preview message";
        if (!header.is_object() || parts.empty()) {
            ADD_FAILURE() << "no parts";
            continue;
        }
        EXPECT_GT(header["measurements"].value("day", 0.0), 0.0);
        if (presets[i].value("v", Json::object()).contains("ccChu")) {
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

        const StepAnswer& exported = answers[2 * i + 1];
        if (!exported.json.is_array()) {
            ADD_FAILURE() << exported.text();
            continue;
        }
        std::string bytes;
        for (const Json& b : exported.json) bytes.push_back(static_cast<char>(b.get<int>()));
        const std::filesystem::path file = runner.dir() / ("product-" + std::to_string(i) + ".3mf");
        testing_support::write_file(file, bytes);
        std::optional<std::string> report = test_support::run_capture({"prusa-slicer", "--info", file.string()});
        ASSERT_TRUE(report) << "prusa-slicer --info failed";
        EXPECT_NE(report->find("manifold = yes"), std::string::npos) << *report;
        EXPECT_EQ(report->find("manifold = no"), std::string::npos) << *report;
    }
}

// A square picture at the largest processing resolution is more Base64 than the script host takes
// in one request: it travels beside it as bytes, for a script build and for the export of a native one.
TEST(MakerScriptModes, ASquarePictureAtTheLargestResolutionBuildsAndExportsThroughTheScript) {
    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const std::string project = "11111111-2222-4333-8444-555555555555";
    const Json image = picture(1280);
    const Json values{{"res", "1280"}};
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(Json::array({
        call("build_local_maker",
             {{"connection", connection},
              {"request", {{"mode", "keychain"}, {"values", values}, {"image", image}}},
              {"projectId", project},
              {"jobId", testing_support::job(1)}},
             {{"rawOut", "native.kvrm"}}),
        call("export_local_maker", {{"connection", connection}, {"projectId", project}, {"jobId", testing_support::job(2)},
                                    {"snapshotKey", testing_support::job(1)}, {"format", "3mf"}}),
        call("build_local_maker",
             {{"connection", connection},
              {"request", {{"mode", "strap"}, {"values", values}, {"image", image}}},
              {"projectId", project},
              {"jobId", testing_support::job(3)}},
             {{"rawOut", "script.kvrm"}}),
    }));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[0].is_bytes) << answers[0].text();
    EXPECT_TRUE(answers[1].json.is_array() && answers[1].json.size() > 100) << answers[1].text();
    EXPECT_TRUE(answers[2].is_bytes) << answers[2].text();
}

// A clicky tried on its tray: the preview header carries the script's assembly result unchanged,
// the reference switch as closed meshes raised by the trial's z, and the fit figures with it.
TEST(MakerScriptModes, AClickyTriedOnItsTrayCarriesTheReferenceSwitchAndItsFitInThePreview) {
    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const Json request{{"mode", "clicky"},
                       {"values", {{"hKieu", "mx"}}},
                       {"image", picture()},
                       {"assembly", {{"x", 0}, {"y", 0}, {"z", 1.5}, {"xoay", 90}, {"lat", false}}}};
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(Json::array({call(
        "build_local_maker",
        {{"connection", connection}, {"request", request}, {"projectId", "11111111-2222-4333-8444-555555555555"},
         {"jobId", testing_support::job(1)}},
        {{"rawOut", "tried.kvrm"}})}));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].is_bytes) << answers[0].text();
    const auto [header, parts] = testing_support::read_kvrm(answers[0].raw);
    ASSERT_TRUE(header.is_object());
    const Json& assembly = header["assembly"];
    ASSERT_TRUE(assembly.is_object()) << assembly.dump();
    EXPECT_EQ(assembly.value("assembled", false), true);
    EXPECT_EQ(assembly.value("flipped", true), false);
    // The clip pocket seats the shoulder and the pins at once; the trial lifts the switch 1.5 mm
    // and the seated cap with it.
    const Json& fit = assembly["fit"];
    EXPECT_NEAR(fit.value("delta", 0.0), 1.5, 1e-3) << fit.dump();
    EXPECT_NEAR(fit.value("lechVai", 0.0), 1.5, 1e-3) << fit.dump();
    EXPECT_NEAR(fit.value("chanKimLoai", 0.0), 1.5, 1e-3) << fit.dump();
    EXPECT_NEAR(fit.value("nhanMax", 0.0), 4.0, 1e-3) << fit.dump();
    EXPECT_TRUE(fit["chan"].is_string()) << fit.dump();
    ASSERT_TRUE(assembly["parts"].is_array());
    bool stem = false;
    for (const Json& part : assembly["parts"]) {
        const std::string label = part.value("name", "");
        stem = stem || part.value("role", "") == "truc";
        const Json& t = part["triangles"];
        ASSERT_TRUE(t.is_array() && !t.empty() && t.size() % 9 == 0) << label;
        std::vector<float> floats;
        for (const Json& v : t) floats.push_back(v.get<float>());
        const std::filesystem::path file = runner.dir() / ("switch-" + std::to_string(floats.size()) + ".stl");
        testing_support::write_file(file, test_support::binary_stl(floats));
        std::optional<std::string> report = test_support::run_capture({"admesh", file.string()});
        ASSERT_TRUE(report) << label << ": admesh failed";
        std::map<std::string, double> a = testing_support::admesh_numbers(*report);
        for (const char* repair : {"Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges"})
            EXPECT_EQ(a[repair], 0) << label << ": " << repair << "\n" << *report;
        EXPECT_GT(a["Volume"], 0) << label;
    }
    EXPECT_TRUE(stem) << assembly["parts"].size();
    // The product's own parts are the cap and the tray; the tray stays put when the key is pressed.
    for (const Json& part : header["parts"]) {
        const bool housing = part.contains("role") && part["role"] == "housing";
        EXPECT_EQ(housing, part.value("name", "").rfind("Khay", 0) == 0) << part.dump().substr(0, 200);
    }
}

}  // namespace
