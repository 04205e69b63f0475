// Maker builds that take the native route end to end through varnok-invoke: a small drawn picture
// is vectorised, assembled into each kind of product the native builder covers and answered as a
// preview message. Every part of the message is written as STL for admesh, which must find
// nothing to repair, and the whole product for the slicer, which must read it as manifold, of the
// size the header's measurements promise and standing on the bed. No geometry program is loaded,
// so a build that strayed onto the script route would fail instead of passing unnoticed.
#include "common/base64.hpp"

#include "support/invoke_steps.hpp"
#include "support/stl.hpp"
#include "support/stl_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using common::Json;
using testing_support::call;
using testing_support::InvokeSteps;
using testing_support::StepAnswer;

// 120 x 120 pixels: a light background around a red rectangle holding a blue square.
Json picture() {
    constexpr std::uint32_t kSide = 120;
    std::string rgba;
    rgba.reserve(kSide * kSide * 4);
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const bool blue = x >= 45 && x < 75 && y >= 45 && y < 75;
            const bool red = x >= 20 && x < 100 && y >= 25 && y < 95;
            const unsigned char px[4] = {static_cast<unsigned char>(blue ? 0 : red ? 255 : 238),
                                         static_cast<unsigned char>(blue || red ? 0 : 238),
                                         static_cast<unsigned char>(blue ? 255 : red ? 0 : 238), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}};
}

// A preview message taken apart: its header and each part's floats.
struct Message {
    Json header;
    std::vector<std::vector<float>> parts;
};

// Empty header (null) when the bytes are not a well-formed message of the header's own counts.
Message read_message(const std::string& m) {
    Message out;
    if (m.size() < 8 || m.compare(0, 4, "KVRM") != 0) return out;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[4 + i])) << (8 * i);
    if (8 + static_cast<std::size_t>(length) > m.size()) return out;
    Json header = Json::parse(m.substr(8, length));
    std::size_t at = (8 + static_cast<std::size_t>(length) + 3) / 4 * 4;
    for (const Json& count : header.at("triangleCounts")) {
        const std::size_t floats = count.get<std::size_t>();
        if (at + 4 * floats > m.size()) return out;
        std::vector<float> part(floats);
        std::memcpy(part.data(), m.data() + at, 4 * floats);
        out.parts.push_back(std::move(part));
        at += 4 * floats;
    }
    if (at != m.size()) return out;
    out.header = std::move(header);
    return out;
}

// admesh on one part: every repair it can make must have had nothing to do.
void expect_no_repair(const std::filesystem::path& file, std::size_t triangles, const std::string& label) {
    std::optional<std::string> report = test_support::run_capture({"admesh", file.string()});
    ASSERT_TRUE(report) << label << ": admesh failed";
    std::map<std::string, double> a = testing_support::admesh_numbers(*report);
    EXPECT_EQ(a["Number of facets"], static_cast<double>(triangles)) << label << "\n" << *report;
    for (const char* repair : {"Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed",
                               "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"}) {
        ASSERT_TRUE(a.count(repair)) << label << ": admesh did not report " << repair << "\n" << *report;
        EXPECT_EQ(a[repair], 0) << label << ": " << repair << "\n" << *report;
    }
    EXPECT_GT(a["Volume"], 0) << label;
}

struct Case {
    const char* name;
    const char* mode;
    Json values;
    Json text;                       // null for none
    std::vector<std::string> parts;  // part names this product must hold: its own builder ran
};

TEST(MakerNativeRoute, EveryNativeProductAnswersAPrintableMessage) {
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"))
        << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
    // The native text builder draws only the default font, which comes from the character font
    // pack beside the runner.
    const Json text{{"s", "AB"}, {"font", "BeVietnamProBold"}};
    const std::vector<Case> cases = {
        {"raised art", "keychain", {{"size", 32}, {"artMode", "noi"}, {"ringOn", false}}, nullptr,
         {"Đế / thân", "Mau-1", "Mau-3"}},
        {"sunken art", "keychain", {{"size", 32}, {"artMode", "chim"}}, nullptr, {"Đế / thân", "Mặt trên"}},
        {"flat print", "keychain", {{"size", 32}, {"artMode", "phang"}, {"flatTop", 1}}, nullptr,
         {"Đế / thân — viền bao ngoài", "Mau-1"}},
        {"two-sided flat print", "keychain", {{"size", 32}, {"artMode", "phang2"}, {"baseH", 2.4}, {"flatTop", 1}},
         nullptr, {"Đế / thân — viền bao ngoài, mặt dưới", "Mau-1-duoi", "Mau-3-duoi"}},
        {"through art", "keychain", {{"size", 32}, {"artMode", "xuyen"}}, nullptr,
         {"Đế / thân — viền bao ngoài", "Mau-3"}},
        {"lego plate", "lego", {{"size", 32}}, nullptr, {"Đế — lớp đáy có lỗ cắm Lego"}},
        {"separate charm", "charm", {{"size", 32}}, nullptr, {"Đế — lớp đáy có ổ chốt charm", "Charm — chốt cắm vào ổ"}},
        {"dish", "dia", {{"size", 32}, {"diaBoDay", 0}}, nullptr, {"Vách đĩa"}},
        {"text on its plate", "keychain", {{"size", 32}}, text, {"Chữ — đế đỡ", "Chữ"}},
    };

    const Json image = picture();
    Json steps = Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Json request{{"mode", cases[i].mode}, {"values", cases[i].values}, {"image", image}};
        if (!cases[i].text.is_null()) request["text"] = cases[i].text;
        steps.push_back(call("build_local_maker",
                             {{"connection", {{"url", "https://example.invalid/"}, {"token", "t"}}},
                              {"request", std::move(request)},
                              {"projectId", "11111111-2222-4333-8444-555555555555"},
                              {"jobId", testing_support::job(static_cast<int>(i))}},
                             {{"rawOut", "build-" + std::to_string(i) + ".kvrm"}}));
    }
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(steps);
    ASSERT_EQ(answers.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(answers[i].is_bytes) << answers[i].text();
        const Message message = read_message(answers[i].raw);
        ASSERT_TRUE(message.header.is_object()) << "not a well-formed preview message";
        const Json& header = message.header;
        ASSERT_EQ(header["parts"].size(), message.parts.size());
        EXPECT_EQ(header["check"], nullptr) << "a native build carries no script check";

        std::set<std::string> names;
        std::vector<float> product;
        for (std::size_t p = 0; p < message.parts.size(); ++p) {
            const std::string name = header["parts"][p].value("name", "");
            const std::string label = std::string(c.name) + " / " + name + " #" + std::to_string(p);
            names.insert(name);
            const std::filesystem::path file = runner.dir() / ("part-" + std::to_string(i) + "-" + std::to_string(p) + ".stl");
            testing_support::write_file(file, test_support::binary_stl(message.parts[p]));
            expect_no_repair(file, message.parts[p].size() / 9, label);
            product.insert(product.end(), message.parts[p].begin(), message.parts[p].end());
        }
        for (const std::string& wanted : c.parts) EXPECT_TRUE(names.count(wanted)) << "no part " << wanted;

        const std::filesystem::path whole = runner.dir() / ("product-" + std::to_string(i) + ".stl");
        testing_support::write_file(whole, test_support::binary_stl(product));
        std::optional<std::string> report = test_support::run_capture({"prusa-slicer", "--info", whole.string()});
        ASSERT_TRUE(report) << "prusa-slicer --info failed";
        std::map<std::string, std::string> info = testing_support::slicer_info(*report);
        EXPECT_EQ(info["manifold"], "yes") << *report;
        EXPECT_EQ(info["number_of_facets"], std::to_string(product.size() / 9)) << *report;
        const Json& m = header["measurements"];
        auto size = [&](const char* key) { return info.count(key) ? std::stod(info[key]) : -1.0; };
        // The slicer prints six decimals of sizes measured on 32-bit floats.
        EXPECT_NEAR(size("size_x"), m.value("rong", 0.0), 1e-3) << *report;
        EXPECT_NEAR(size("size_y"), m.value("cao", 0.0), 1e-3) << *report;
        EXPECT_NEAR(size("size_z"), m.value("day", 0.0), 1e-3) << *report;
        EXPECT_NEAR(size("min_z"), 0.0, 1e-6) << "the product does not stand on the bed\n" << *report;
    }
}

}  // namespace
