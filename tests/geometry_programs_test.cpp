// The embedded geometry programs behind the real commands, as a user's build reaches them: the
// default timetable board and a text key ring are built through the headless runner, and their
// exports are opened by tools written elsewhere (the slicer, admesh, xmllint).
#include "support/invoke_steps.hpp"
#include "support/process.hpp"
#include "support/stl_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using common::Json;
using testing_support::InvokeSteps;
using testing_support::StepAnswer;

constexpr const char* kProject = "11111111-2222-4333-8444-555555555555";
constexpr const char* kJob = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01";

// Builds one step of an `InvokeSteps` run: the command name under "call" and its arguments under
// "args".
Json call(const std::string& name, Json args) { return Json{{"call", name}, {"args", std::move(args)}}; }

// Turns an export's answer, a JSON array with one number per byte, back into a file: 200 becomes
// the single byte 0xC8. The stream is a temporary that closes at the end of its statement, so the
// bytes are on disk before another tool opens the returned path.
std::filesystem::path write_bytes(const std::filesystem::path& file, const Json& numbers) {
    std::string bytes;
    for (const Json& n : numbers) bytes.push_back(static_cast<char>(n.get<int>()));
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// Every object of the slicer's report with its size; all must be manifold.
std::vector<std::pair<double, double>> manifold_objects(const std::filesystem::path& file) {
    // No report means the tool failed. That is recorded here, and the empty list lets the caller's
    // own check for objects fail too, without reading a missing report.
    std::optional<std::string> report = test_support::run_capture({"prusa-slicer", "--info", file.string()});
    EXPECT_TRUE(report) << "prusa-slicer --info failed on " << file;
    if (!report) return {};
    // The report covers the whole file, so a single object that is not manifold fails the check.
    EXPECT_EQ(report->find("manifold = no"), std::string::npos) << *report;
    std::vector<std::pair<double, double>> sizes;
    // The whitespace between the two sizes may be a line break: "size_x = 252.0", a new line and
    // "size_y = 210.0" give the pair (252, 210).
    static const std::regex size(R"(size_x = ([0-9.]+)\s+size_y = ([0-9.]+))");
    for (std::sregex_iterator it(report->begin(), report->end(), size), end; it != end; ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return sizes;
}

TEST(GeometryPrograms, TheDefaultTimetableBoardBuildsAndExportsAsAManifold3mf) {
    // A missing tool fails the test instead of skipping it.
    ASSERT_TRUE(testing_support::on_path("prusa-slicer"));
    auto catalog = common::parse_json_strict(
        testing_support::read_file(VARNOK_SOURCE_DIR "/data/timetable-catalog.json"));
    ASSERT_TRUE(catalog.value);
    // The settings come from the shipped catalog, so a change to its defaults is built here as
    // well.
    const Json request{{"settings", catalog.value->at("defaults")}, {"machine", "bambu"}, {"stickers", nullptr}};
    // Names under .invalid are reserved and never resolve, so the build and the export have to
    // succeed without a server behind this address.
    const Json connection{{"url", "https://example.invalid/"}, {"token", ""}};
    InvokeSteps steps;
    Json build = call("build_local_timetable",
                      {{"connection", connection}, {"request", request}, {"projectId", kProject}, {"jobId", kJob}});
    // Set beside "call" and "args", not inside the arguments. Only the build has it, and only its
    // answer is read as raw bytes below; the export answers JSON.
    build["rawOut"] = "board.kvrt";
    // The build comes first because the export names its result by the same project and job ids.
    std::vector<StepAnswer> answers = steps.run(Json::array(
        {build, call("export_local_timetable", {{"connection", connection}, {"projectId", kProject}, {"jobId", kJob}})}));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0].is_bytes) << answers[0].text();
    EXPECT_EQ(answers[0].raw.substr(0, 4), "KVRT");
    ASSERT_TRUE(answers[1].json.is_array()) << answers[1].text();
    auto sizes = manifold_objects(write_bytes(steps.dir().path() / "board.3mf", answers[1].json));
    ASSERT_FALSE(sizes.empty());
    // The board itself is the layout's 252 x 210 mm; the loose pieces lie beside it.
    EXPECT_NE(std::find_if(sizes.begin(), sizes.end(),
                           [](const auto& s) { return std::abs(s.first - 252) < 0.01 && std::abs(s.second - 210) < 0.01; }),
              sizes.end());
}

TEST(GeometryPrograms, AKeyRingTextBuildsAndExportsInEveryFormat) {
    ASSERT_TRUE(testing_support::on_path("admesh"));
    ASSERT_TRUE(testing_support::on_path("xmllint"));
    const Json connection{{"url", "https://example.invalid"}, {"token", "t"}};
    const Json request{{"parameters", {{"chu", "Xin chào"}, {"font", "Anton"}}}, {"revision", 1}};
    InvokeSteps steps;
    // `Json::array` keeps this a list although it starts with one step; the exports are appended
    // to it.
    Json list = Json::array(
        {call("build_local_text", {{"connection", connection}, {"request", request}, {"projectId", kProject}, {"jobId", kJob}})});
    // The order here fixes the places of the answers: 1 is the STL, 2 the 3MF and 3 the SVG.
    for (const char* format : {"stl", "3mf", "svg"})
        list.push_back(call("export_local_text",
                            {{"connection", connection}, {"projectId", kProject}, {"jobId", kJob}, {"format", format}}));
    std::vector<StepAnswer> answers = steps.run(list);
    ASSERT_EQ(answers.size(), 4u);
    ASSERT_TRUE(answers[0].json.is_object()) << answers[0].text();
    // A missing key reads as null here, so the next assertion reports it together with the start
    // of the answer.
    const Json& size = answers[0].json["measurements"];
    ASSERT_TRUE(size.is_object()) << answers[0].json.dump().substr(0, 400);
    for (std::size_t i = 1; i < answers.size(); ++i) ASSERT_TRUE(answers[i].json.is_array()) << i << ": " << answers[i].text();

    const auto dir = steps.dir().path();
    const auto stl = write_bytes(dir / "ring.stl", answers[1].json);
    std::optional<std::string> admesh = test_support::run_capture({"admesh", stl.string()});
    ASSERT_TRUE(admesh);
    const auto numbers = testing_support::admesh_numbers(*admesh);
    // Each count is a repair admesh had to make, so zero throughout means the mesh was whole as
    // exported. `at` throws on a label the report lacks, so a missing line cannot pass as zero.
    for (const char* repair : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added", "Facets reversed",
                               "Backwards edges"})
        EXPECT_EQ(numbers.at(repair), 0) << repair << "\n" << *admesh;

    auto sizes = manifold_objects(write_bytes(dir / "ring.3mf", answers[2].json));
    EXPECT_FALSE(sizes.empty());
    const auto svg = write_bytes(dir / "ring.svg", answers[3].json);
    // With --noout a well-formed file prints nothing, so only the presence of a result counts, not
    // its text.
    EXPECT_TRUE(test_support::run_capture({"xmllint", "--noout", svg.string()}));
}

}  // namespace
