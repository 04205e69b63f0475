// Hostile calls through the headless runner, the real command table and gate: every one answers
// a rejection naming what is wrong, nothing is written outside the data root and the data already
// there stays as it was.
#include "common/base64.hpp"
#include "common/json.hpp"
#include "support/design_fixtures.hpp"
#include "support/invoke.hpp"
#include "support/project_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using common::Json;
using testing_support::TempDir;

constexpr int kRejected = 1;
constexpr int kKilledByWatchdog = test_support::kInvokeHung;
using Outcome = test_support::RunResult;

// Starts a new runner process for each call. Its working directory is the data home, so a file
// written through a relative path lands where the listing in `expect_rejections` finds it.
Outcome invoke(const fs::path& data_home, const std::vector<std::string>& args) {
    return test_support::invoke_runner(data_home, args, {.env = {}, .cwd = data_home});
}

// Three levels give "[[[]]]". Working on text means the test never has to build or free a deeply
// nested JSON value itself.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Every file below `root` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Sorted by relative path, so two snapshots compare equal whatever order the folders are read
    // in.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Links are tested first because `is_regular_file` follows them: a link to a file would
        // otherwise be recorded with its target's bytes.
        if (entry.is_symlink()) out[fs::relative(entry.path(), root).string()] = "link";
        else if (entry.is_regular_file())
            out[fs::relative(entry.path(), root).string()] = testing_support::read_file(entry.path());
    }
    return out;
}

// The base for the keycap cases. A case replaces one value through `with`, so the rejection can be
// traced to that value.
Json keycap_parameters() {
    return {{"mode", "noi"}, {"height", 1}, {"bed", 180}, {"gap", 4}, {"baseColor", "#e8784c"}, {"textColor", "#ffffff"}};
}

// A square centred on the origin: side 5 gives corners at -2.5 and 2.5. It has one region and no
// holes.
Json square_glyph(const std::string& name, double side) {
    const double h = side / 2;
    return {{"name", name}, {"regions", {{{"outer", {{-h, -h}, {h, -h}, {h, h}, {-h, h}}}, {"holes", Json::array()}}}}};
}

// One ring of 80,000 points on a circle, each joined to the point almost opposite: every edge
// crosses nearly every other.
Json tangled_glyph() {
    Json ring = Json::array();
    // The step shares no factor with the count, so the walk visits every point once before it
    // closes. It goes 0, 39,999, 79,998, 39,997 and so on, each time almost half way round.
    const int n = 80'000, step = 39'999;
    for (int i = 0; i < n; ++i) {
        // The product is taken in 64 bits: the last one, 79,999 times 39,999, is 3,199,880,001 and
        // would overflow a 32-bit int.
        const double a = 2 * std::numbers::pi * static_cast<double>((static_cast<long long>(i) * step) % n) / n;
        // Neighbouring points on this circle of radius 20 are about 0.0016 apart, so rounding to
        // six decimals shortens the text without merging any of them.
        ring.push_back({std::round(20 * std::cos(a) * 1e6) / 1e6, std::round(20 * std::sin(a) * 1e6) / 1e6});
    }
    return {{"name", "X"}, {"regions", {{{"outer", ring}, {"holes", Json::array()}}}}};
}

// Well formed, so that a build is refused for its input and not for its job id; one case replaces
// it on purpose.
const std::string kJobId = "5b0c8d4e-1f2a-4b3c-9d8e-7f6a5b4c3d2e";

Json keycaps(const Json& parameters, const std::vector<Json>& glyphs) {
    return {{"input", {{"parameters", parameters}, {"glyphs", Json(glyphs)}}}, {"jobId", kJobId}};
}

// Works on its own copy, so the shared base stays unchanged. It sets a top-level key only, which
// is why a bad parameter is put in before `keycaps` wraps the parameters.
Json with(Json value, const std::string& key, const Json& replacement) {
    value[key] = replacement;
    return value;
}

Json charm_parameters() {
    Json p = keycap_parameters();
    p["size"] = 14;
    return p;
}

// Only the uploaded font varies between the cases; the text, sizes and colours stay the same.
Json character_request(const std::string& font_data) {
    return {{"connection", {{"url", "https://127.0.0.1:1"}, {"token", "t"}}},
            {"product", "keycap"},
            {"request",
             {{"text", "A"}, {"font", "upload.ttf"}, {"fontData", font_data}, {"size", 12}, {"mode", "noi"},
              {"height", 1}, {"bed", 180}, {"gap", 4}, {"baseColor", "#ffffff"}, {"textColor", "#000000"}}},
            {"jobId", kJobId}};
}

struct Case {
    std::string name;
    std::vector<std::string> args;  // command, then arguments
    // When empty, the case asks only for the rejected status and some output, not for a particular
    // text.
    std::string answer;             // a part the rejection must hold
    // A save that passes its checks asks the dialog, which the runner answers with a cancel
    // (a null answer): nothing is written either way.
    bool may_ask_dialog = false;
};

// Each group of calls runs against a data root that already holds a design and a project
// checkpoint; after the group, that data is byte for byte as it was and nothing was written
// anywhere else. The groups are separate tests so that they run side by side.
class HostileInvoke : public ::testing::Test {
protected:
    TempDir home;
    std::map<std::string, std::string> before;

    fs::path root() const { return home / "vn.korvane.studio"; }
    // Beside the data root, not in it, so the argument files never show up in the snapshots.
    fs::path args_dir() const { return home / "args"; }
    fs::path outside() const { return home / "outside"; }

    // Stores the design and the project through the real commands and takes the snapshot after
    // both. A fatal failure here keeps the test body from running, and the check for an empty
    // snapshot prevents a later comparison of nothing with nothing.
    void SetUp() override {
        fs::create_directories(args_dir());
        fs::create_directories(outside());
        ASSERT_EQ(invoke(home.path(), {"checkpoint_design", Json{{"record", testing_support::design_record()}}.dump()}).status, 0);
        ASSERT_EQ(invoke(home.path(), {"checkpoint_project", Json{{"project", testing_support::project()}}.dump()}).status, 0);
        before = snapshot(root());
        ASSERT_FALSE(before.empty());
    }

    // The arguments go through a file: some are far longer than one command-line argument may be.
    std::string args_file(const std::string& name, const std::string& text) const {
        const fs::path file = args_dir() / name;
        testing_support::write_file(file, text);
        return "@" + file.string();
    }

    // Runs the cases one after another, each in its own process, and checks the stored data once
    // at the end. A changed data root therefore points to the group, not to a single case; to find
    // the culprit, run fewer cases.
    void expect_rejections(const std::vector<Case>& cases) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            std::vector<std::string> args = c.args;
            // Only a command with a single JSON argument goes through a file. The cache writes
            // have more entries, with their flags and paths, and are passed on the command line as
            // they are.
            if (args.size() == 2) args[1] = args_file("case-" + std::to_string(i) + ".json", args[1]);
            // A save asks a dialog; the scripted one answers "cancelled" to everything.
            const Outcome got = invoke(home.path(), args);
            // A hang ends the whole group at once, so the remaining cases do not each wait for the
            // watchdog.
            ASSERT_NE(got.status, kKilledByWatchdog) << c.name << ": hung";
            // Such a case may also be rejected; it then falls through to the same checks as the
            // others.
            if (c.may_ask_dialog && got.status == 0) {
                EXPECT_EQ(got.out, "null\n") << c.name;
                continue;
            }
            EXPECT_EQ(got.status, kRejected) << c.name << ": " << got.out.substr(0, 300);
            EXPECT_GT(got.out.size(), 2u) << c.name;
            if (!c.answer.empty()) {
                EXPECT_NE(got.out.find(c.answer), std::string::npos) << c.name << ": " << got.out.substr(0, 300);
            }
            // Some of these files hold 200 MB, so each is removed as soon as its case has been
            // checked.
            fs::remove(args_dir() / ("case-" + std::to_string(i) + ".json"));
        }

        // Comparing the maps finds changed, added and removed files alike.
        EXPECT_EQ(snapshot(root()), before) << "the data root changed";
        // The id "../../outside/x" leads here when it is joined to a folder directly inside the
        // data root.
        EXPECT_TRUE(fs::is_empty(outside()));
        // One of the hostile ids is this absolute path, which would replace the base folder if it
        // were joined to one.
        EXPECT_FALSE(fs::exists("/tmp/varnok-hostile"));
        std::vector<std::string> in_home;
        for (const auto& entry : fs::directory_iterator(home.path())) in_home.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared with
        // the three folders expected.
        std::sort(in_home.begin(), in_home.end());
        EXPECT_EQ(in_home, (std::vector<std::string>{"args", "outside", "vn.korvane.studio"}));
        // Listing still works and finds the one design.
        const Outcome listed = invoke(home.path(), {"list_designs"});
        EXPECT_EQ(listed.status, 0);
        EXPECT_NE(listed.out.find(testing_support::kDesignId), std::string::npos) << listed.out;
    }
};

// Only the fixed start of the message; the parser's own detail after it is not compared.
const std::string kNotJson = "the arguments are not valid JSON: ";
const std::string kTooDeep = "nested deeper than 256 levels of arrays and objects";

TEST_F(HostileInvoke, DeepAndHugeArgumentsAnswerARejection) {
    // Far beyond the 256 levels named in the expected message, and deep enough to exhaust the
    // stack of a parser that recurses without a limit.
    const std::string deep = nested_arrays(100'000);
    const std::string deep_object = [] {
        std::string s;
        for (int i = 0; i < 100'000; ++i) s += "{\"a\":";
        return s + "1" + std::string(100'000, '}');
    }();
    // 209,715,200 bytes. The same text serves as a JSON string, where a record is expected, and as
    // the body of a cache write, whose rejection must mention the limit.
    const std::string big(200 * 1024 * 1024, 'x');
    testing_support::write_file(args_dir() / "big.bin", big);
    const std::string big_json = "{\"record\":\"" + big + "\"}";
    expect_rejections({
        {"design nested", {"checkpoint_design", "{\"record\":" + deep + "}"}, kTooDeep},
        {"design nested objects", {"checkpoint_design", "{\"record\":" + deep_object + "}"}, kTooDeep},
        {"save project nested", {"save_project", "{\"project\":" + deep + ",\"saveAs\":false}"}, kTooDeep},
        {"checkpoint project nested", {"checkpoint_project", "{\"project\":" + deep + "}"}, kTooDeep},
        {"accept project nested", {"accept_open_project", "{\"project\":" + deep + "}"}, kTooDeep},
        {"connection nested", {"save_service_connection", "{\"connection\":" + deep + "}"}, kTooDeep},
        {"keycaps nested", {"build_local_keycaps", "{\"input\":" + deep + ",\"jobId\":\"" + kJobId + "\"}"}, kTooDeep},
        {"200 MB string", {"checkpoint_design", big_json}, ""},
        {"200 MB cache body",
         {"write_resource_cache", "--body", (args_dir() / "big.bin").string(), "--header", "x-resource-hash:" + std::string(64, 'a')},
         "giới hạn"},
    });
}

TEST_F(HostileInvoke, MalformedJsonAndMistypedArgumentsAnswerARejection) {
    // In the first row \xff\xfe are raw bytes in the text, while the surrogates in the raw strings
    // reach the parser as JSON escapes. 1e400 is valid JSON grammar but above the largest double,
    // about 1.8e308, and 256 is the first number that does not fit in a byte.
    expect_rejections({
        {"invalid UTF-8", {"load_design", "{\"kind\":\"maker\",\"id\":\"\xff\xfe\"}"}, kNotJson},
        {"lone high surrogate", {"load_design", R"({"kind":"maker","id":"\ud800"})"}, kNotJson},
        {"lone low surrogate", {"load_design", R"({"kind":"maker","id":"\udc00x"})"}, kNotJson},
        {"NaN", {"build_local_keycaps", R"({"input":NaN,"jobId":"x"})"}, kNotJson},
        {"1e400", {"save_project", R"({"project":{"revision":1e400},"saveAs":false})"}, kNotJson},
        {"design record a number", {"checkpoint_design", R"({"record":5})"}, ""},
        {"kind a number", {"load_design", R"({"kind":5,"id":"x"})"}, "invalid args `kind`"},
        {"id an array", {"load_design", R"({"kind":"maker","id":[]})"}, "invalid args `id`"},
        {"hash an object", {"read_resource_cache", R"({"hash":{}})"}, "invalid args `hash`"},
        {"save as a string", {"save_project", Json{{"project", testing_support::project()}, {"saveAs", "no"}}.dump()},
         "invalid args `saveAs`"},
        {"bytes out of range", {"save_artifact", R"({"name":"a.stl","bytes":[1,256]})"}, "invalid args `bytes`"},
        {"job id a number", {"cancel_local_keycaps", R"({"jobId":5})"}, "invalid args `jobId`"},
        {"connection missing", {"save_service_connection", "{}"}, "missing required key"},
    });
}

TEST_F(HostileInvoke, HostileGeometryAndFontsAnswerARejection) {
    // A font cut short and one that is no font at all, as uploads.
    const std::string font = testing_support::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Both bad fonts are encoded correctly, so these cases get past the Base64 check and fail on
    // the font itself; the "!!!!" case covers the encoding.
    const std::string truncated = common::base64_encode(font.substr(0, 3000));
    const std::string garbage = common::base64_encode(std::string(4096, '\x5a'));
    // 1e308 and 1e300 are finite doubles, so they parse as JSON and have to be refused by the
    // range checks behind it.
    expect_rejections({
        {"keycap height huge",
         {"build_local_keycaps", keycaps(with(keycap_parameters(), "height", 1e308), {square_glyph("A", 5)}).dump()},
         "Thông số Keycap không hợp lệ."},
        {"keycap bed negative",
         {"build_local_keycaps", keycaps(with(keycap_parameters(), "bed", -1), {square_glyph("A", 5)}).dump()},
         "Thông số Keycap không hợp lệ."},
        {"keycap far coordinates", {"build_local_keycaps", keycaps(keycap_parameters(), {square_glyph("A", 1e300)}).dump()},
         "Đường bao ký tự không hợp lệ."},
        {"keycap tangled outline", {"build_local_keycaps", keycaps(keycap_parameters(), {tangled_glyph()}).dump()},
         "Đường bao ký tự quá phức tạp: X"},
        {"charm tangled outline", {"build_local_charms", keycaps(charm_parameters(), {tangled_glyph()}).dump()},
         "Đường bao ký tự quá phức tạp: X"},
        {"charm size huge",
         {"build_local_charms", keycaps(with(charm_parameters(), "size", 1e308), {square_glyph("A", 5)}).dump()},
         ""},
        {"keycap job id not a uuid", {"build_local_keycaps", with(keycaps(keycap_parameters(), {square_glyph("A", 5)}), "jobId", "../x").dump()},
         "Mã tác vụ không hợp lệ."},
        {"truncated font upload", {"build_local_character_product", character_request(truncated).dump()}, ""},
        {"garbage font upload", {"build_local_character_product", character_request(garbage).dump()}, ""},
        {"upload not Base64", {"build_local_character_product", character_request("!!!!").dump()}, "Font riêng không hợp lệ."},
    });
}

TEST_F(HostileInvoke, HostileIdsAndNamesAnswerARejection) {
    const std::string long_name(10'000, 'a');
    // Joined from parts because a literal with the zero byte inside would end there when made into
    // a string. The result has five bytes.
    const std::string nul_name = std::string("ab") + '\0' + "cd";
    const std::string ids[] = {"../../outside/x", "/tmp/varnok-hostile", long_name, nul_name, "", "..", "a/b"};
    testing_support::write_file(args_dir() / "small.bin", "abc");
    std::vector<Case> cases;
    for (const std::string& id : ids) {
        // The 10,000-character id is cut to 20 characters in the case names, so that a failure
        // message stays readable.
        const std::string shown = id.size() > 20 ? id.substr(0, 20) + "…" : id;
        cases.push_back({"design id " + shown, {"load_design", Json{{"kind", "maker"}, {"id", id}}.dump()}, ""});
        cases.push_back({"design kind " + shown, {"load_design", Json{{"kind", id}, {"id", testing_support::kDesignId}}.dump()}, ""});
        // Two copies, so each case has one bad field. The id is set in the record and in its
        // document alike, so a mismatch between the two cannot be the reason for the rejection.
        Json with_id = testing_support::design_record(), with_kind = testing_support::design_record();
        with_id["id"] = id;
        with_id["document"]["id"] = id;
        with_kind["kind"] = id;
        cases.push_back({"record id " + shown, {"checkpoint_design", Json{{"record", with_id}}.dump()}, ""});
        cases.push_back({"record kind " + shown, {"checkpoint_design", Json{{"record", with_kind}}.dump()}, ""});
        cases.push_back({"cache hash " + shown, {"read_resource_cache", Json{{"hash", id}}.dump()}, ""});
        // A command-line argument ends at its first zero byte, so for that id the header carries
        // the four characters a, backslash, 0 and b instead.
        cases.push_back({"cache write hash " + shown,
                         {"write_resource_cache", "--body", (args_dir() / "small.bin").string(), "--header",
                          "x-resource-hash:" + (id.find('\0') == std::string::npos ? id : "a\\0b")},
                         ""});
        cases.push_back({"font id " + shown, {"installed_font_sample", Json{{"id", id}}.dump()}, ""});
        cases.push_back({"project id " + shown,
                         {"checkpoint_project", Json{{"project", testing_support::project(id)}}.dump()}, ""});
        // Some of these names may pass the checks and reach the save dialog, so this is the one
        // kind of case where a cancelled save counts as well as a rejection.
        cases.push_back({"artifact name " + shown, {"save_artifact", Json{{"name", id}, {"bytes", {1, 2, 3}}}.dump()}, "", true});
    }
    // Seven ids in nine places make 63 calls, followed by one comparison of the stored data.
    expect_rejections(cases);
}

}  // namespace
