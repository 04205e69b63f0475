// The Maker core's two builds side by side. The glyph points its own TrueType reader hands on are
// FreeType's for every font of the character pack; and for a table of requests over every product
// the native route builds, the script's build (the core's WebAssembly build inside the script
// host) writes the preview message's data section byte for byte as the native build does, and an
// export after a native build gets past the rebuild's comparison with the preview; for the
// products the script makes solids of, the picture the host traces for the script gives the
// message the script's own core gives.
#include "common/base64.hpp"
#include "common/embedded_geometry.hpp"
#include "fonts/pack.hpp"
#include "maker/glyphs.hpp"
#include "native_maker/bridge.hpp"
#include "native_maker/jobs.hpp"
#include "native_maker/output.hpp"
#include "native_maker/preview.hpp"

#include "support/invoke_steps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using common::Json;
using testing_support::call;
using testing_support::InvokeSteps;
using testing_support::StepAnswer;

// Every pen call as numbers: the call's code, then its coordinates.
class Recorder final : public maker::glyphs::Pen {
public:
    std::vector<float> calls;
    void move_to(float x, float y) override { calls.insert(calls.end(), {1, x, y}); }
    void line_to(float x, float y) override { calls.insert(calls.end(), {2, x, y}); }
    void quad_to(float x1, float y1, float x, float y) override { calls.insert(calls.end(), {3, x1, y1, x, y}); }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
        calls.insert(calls.end(), {4, x1, y1, x2, y2, x, y});
    }
    void close() override { calls.push_back(5); }
};

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string character_pack() {
    return read_all(std::filesystem::path(VARNOK_BINARY_DIR) / "resources" / "fonts-characters.kvrpack");
}

TEST(MakerScriptCore, OwnGlyphReaderGivesFreeTypesPointsForEveryPackFont) {
    const std::string pack = character_pack();
    ASSERT_FALSE(pack.empty()) << "the character font pack is built beside the tests";
    const Json list = Json::parse(read_all(std::filesystem::path(VARNOK_SOURCE_DIR) / "tools" / "fonts-characters.json"));
    // Latin, its accents and the precomposed Vietnamese letters, which many fonts build as
    // composite glyphs of a base letter and its marks.
    std::vector<char32_t> characters;
    for (char32_t c = 0x20; c < 0x250; ++c) characters.push_back(c);
    for (char32_t c = 0x300; c < 0x370; ++c) characters.push_back(c);
    for (char32_t c = 0x1E00; c < 0x1F00; ++c) characters.push_back(c);
    characters.push_back(0x1F600);  // beyond the basic plane: a font's full map or nothing
    std::size_t compared = 0;
    for (const Json& entry : list.at("fonts")) {
        const std::string name = entry.at("name").get<std::string>();
        SCOPED_TRACE(name);
        fonts::Result<fonts::Bytes> font = fonts::font_from_pack(bytes_of(pack), name);
        ASSERT_TRUE(font) << font.error();
        auto free_type = maker::glyphs::open(*font);
        auto own = maker::glyphs::open_sfnt(*font);
        ASSERT_TRUE(free_type);
        ASSERT_TRUE(own) << "the font has TrueType outlines the own reader must read";
        EXPECT_EQ(own->units_per_em(), free_type->units_per_em());
        for (char32_t c : characters) {
            const std::uint32_t glyph = free_type->glyph_index(c);
            ASSERT_EQ(own->glyph_index(c), glyph) << "U+" << std::hex << static_cast<std::uint32_t>(c);
            if (glyph == 0 && c != 0x20) continue;
            EXPECT_EQ(own->advance(glyph), free_type->advance(glyph)) << "glyph " << glyph;
            Recorder a, b;
            free_type->outline(glyph, a);
            own->outline(glyph, b);
            ASSERT_EQ(b.calls, a.calls) << "glyph " << glyph << " of U+" << std::hex << static_cast<std::uint32_t>(c);
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

TEST(MakerScriptCore, UnreadableFontsOpenNoFace) {
    const std::vector<std::string> fonts = {"", "not a font at all", std::string("\0\1\0\0\0\0", 6)};
    for (const std::string& font : fonts) EXPECT_FALSE(maker::glyphs::open_sfnt(bytes_of(font))) << font.size();
}

// 64 x 64 pixels: a light background around a red rectangle holding a blue square.
Json picture() {
    constexpr std::uint32_t kSide = 64;
    std::string rgba;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const bool blue = x >= 24 && x < 40 && y >= 24 && y < 40;
            const bool red = x >= 10 && x < 54 && y >= 14 && y < 50;
            const unsigned char px[4] = {static_cast<unsigned char>(blue ? 0 : red ? 255 : 238),
                                         static_cast<unsigned char>(blue || red ? 0 : 238),
                                         static_cast<unsigned char>(blue ? 255 : red ? 0 : 238), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", kSide}, {"height", kSide}, {"rgba", common::base64_encode(rgba)}};
}

// The bytes after a preview message's header, or nothing for a message too short for its header.
std::optional<std::string> data_section(const std::string& m) {
    if (m.size() < 8 || m.compare(0, 4, "KVRM") != 0) return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[4 + i])) << (8 * i);
    const std::size_t at = (8 + static_cast<std::size_t>(length) + 3) / 4 * 4;
    if (at > m.size()) return std::nullopt;
    return m.substr(at);
}

std::string uuid(int i, char tail) {
    std::string id = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c00";
    id[33] = tail;
    id[34] = static_cast<char>('0' + i / 10);
    id[35] = static_cast<char>('0' + i % 10);
    return id;
}

struct Case {
    const char* name;
    const char* mode;
    Json values;
    Json text;  // null for none
};

// Builds each case through the command line and exports it, and builds the same request again
// in a script session of its own, handed the request as it is (the picture and all, so that the
// core's WebAssembly build traces it): the command's preview message must be the script's, byte for
// byte. `tail` tells the cases' job ids apart from another table's; `solids` hands the script the
// solid library as the products it makes itself need.
void expect_the_scripts_own_build(const std::vector<Case>& cases, char tail, bool solids) {
    const Json connection{{"url", "https://example.invalid/"}, {"token", "t"}};
    const std::string project = "11111111-2222-4333-8444-555555555555";
    const Json image = picture();
    std::vector<Json> requests;
    Json steps = Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Json request{{"mode", cases[i].mode}, {"values", cases[i].values}, {"image", image}};
        if (!cases[i].text.is_null()) request["text"] = cases[i].text;
        requests.push_back(request);
        const int n = static_cast<int>(i);
        steps.push_back(call("build_local_maker",
                             {{"connection", connection}, {"request", request}, {"projectId", project},
                              {"jobId", uuid(n, tail)}},
                             {{"rawOut", "build-" + std::to_string(i) + ".kvrm"}}));
        steps.push_back(call("export_local_maker", {{"connection", connection}, {"projectId", project},
                                                    {"jobId", uuid(n, static_cast<char>(tail + 1))}, {"snapshotKey", uuid(n, tail)},
                                                    {"format", "3mf"}}));
    }
    InvokeSteps runner;
    const std::vector<StepAnswer> answers = runner.run(steps);
    ASSERT_EQ(answers.size(), 2 * cases.size());

    const std::string pack = character_pack();
    fonts::Result<fonts::Bytes> font = fonts::font_from_pack(bytes_of(pack), "BeVietnamProBold.ttf");
    ASSERT_TRUE(font) << font.error();
    native_maker::MakerState state;
    ASSERT_FALSE(state.script.program.empty()) << "the Maker geometry program is embedded";
    std::optional<native_maker::ScriptEntry> cell;
    const common::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const StepAnswer& built = answers[2 * i];
        ASSERT_TRUE(built.is_bytes) << built.text();
        // A native build's export rebuilds in the script and must find the previewed parts.
        const StepAnswer& exported = answers[2 * i + 1];
        EXPECT_TRUE(exported.rejection.is_null()) << "the export was refused: " << exported.text();

        ASSERT_TRUE(native_maker::ensure_session(cell, "script-core-test", state.script));
        Json request = requests[i];
        request["_cacheKey"] = uuid(static_cast<int>(i), static_cast<char>(tail + 2));
        std::vector<native_js::FontInput> fonts;
        if (!cases[i].text.is_null() || solids) fonts.push_back({"BeVietnamProBold", *font});
        if (solids) fonts.push_back({"__manifold.wasm", common::embedded_geometry("__manifold.wasm")});
        common::Result<Json> answer = native_maker::private_build(cell, request, fonts, cancel);
        ASSERT_TRUE(answer) << answer.error();
        common::Result<native_maker::Output> output = native_maker::read_output(*answer);
        ASSERT_TRUE(output) << output.error();
        common::Result<std::string> message = native_maker::preview_response(*output, std::nullopt);
        ASSERT_TRUE(message) << message.error();
        const std::optional<std::string> native_data = data_section(built.raw), script_data = data_section(*message);
        ASSERT_TRUE(native_data && script_data);
        EXPECT_GT(native_data->size(), 0u);
        EXPECT_TRUE(*native_data == *script_data) << "the data sections differ (" << native_data->size() << " and "
                                                  << script_data->size() << " bytes)";
        EXPECT_EQ(*message, built.raw) << "the whole preview message differs";
    }
}

TEST(MakerScriptCore, ScriptBuildsEveryNativeProductToTheSameBits) {
    const Json text{{"s", "Ấy"}, {"font", "BeVietnamProBold"}};
    const Json bare_text{{"s", "AB"}, {"font", "BeVietnamProBold"}, {"plateOn", false}};
    expect_the_scripts_own_build(
        {
            {"raised art without a ring", "keychain", {{"size", 24}, {"artMode", "noi"}, {"ringOn", false}}, nullptr},
            {"sunken art", "keychain", {{"size", 24}, {"artMode", "chim"}}, nullptr},
            {"flat print", "keychain", {{"size", 24}, {"artMode", "phang"}, {"flatTop", 1}}, nullptr},
            {"two-sided flat print", "keychain", {{"size", 24}, {"artMode", "phang2"}, {"baseH", 2.4}, {"flatTop", 1}},
             nullptr},
            {"through art", "keychain", {{"size", 24}, {"artMode", "xuyen"}}, nullptr},
            {"rounded frame outline", "keychain", {{"size", 24}, {"outline", "round"}, {"ringAngle", 45}}, nullptr},
            {"lego plate", "lego", {{"size", 24}}, nullptr},
            {"separate charm", "charm", {{"size", 24}}, nullptr},
            {"joined charm", "charm", {{"size", 24}, {"charmGan", "lien"}}, nullptr},
            {"dish", "dia", {{"size", 24}, {"diaBoDay", 0}}, nullptr},
            {"text on its plate", "keychain", {{"size", 24}}, text},
            {"text without a plate", "keychain", {{"size", 24}}, bare_text},
        },
        '0', false);
}

// The products the script makes solids of are traced by the host, from its kept vectorised
// picture, and the core's answer handed to the script instead of the picture: the same message
// as when the script's own core traces it, and the product exports.
TEST(MakerScriptCore, PictureTracedByTheHostBuildsAsTheScriptsOwnCoreTracesIt) {
    expect_the_scripts_own_build(
        {
            {"clicky keycap", "clicky", {{"size", 18}}, nullptr},
            {"strap", "strap", Json::object(), nullptr},
            {"charm clicker with letters", "charmclick", {{"ccPhim", true}, {"ccChu", "AB"}}, nullptr},
        },
        '4', true);
}

TEST(MakerScriptCore, ScriptRefusesWhatItCannotBuildByName) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"mode", "clicky"}, {"text", {{"s", "A"}, {"font", "BeVietnamProBold"}, {"side", "center"}}}},
         "chữ với phông hay tùy chọn này"},
    };
    native_maker::MakerState state;
    std::optional<native_maker::ScriptEntry> cell;
    const common::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    const Json image = picture();
    for (const auto& [partial, feature] : cases) {
        SCOPED_TRACE(feature);
        Json request = partial;
        request["image"] = image;
        request["_cacheKey"] = "k";
        ASSERT_TRUE(native_maker::ensure_session(cell, "script-core-test", state.script));
        common::Result<Json> answer = native_maker::private_build(cell, request, {}, cancel);
        ASSERT_FALSE(answer) << answer->dump().substr(0, 200);
        EXPECT_NE(answer.error().find(feature), std::string::npos) << answer.error();
    }
}

}  // namespace
