// The text build, export, release and cancel through varnok-invoke, with a geometry program
// written here. The program takes its orders from the parameter `chu`:
//   "loop"                 runs for ever (until cancelled)
//   "throw:TEXT"           fails with TEXT
//   {"result": R}          answers R as the build's result
//   {"export": V}          builds, and later answers the export with {"bytes": V}
//   {"exportThrow": TEXT}  builds, and fails the export with TEXT
//   {"exportLoop": true}   builds, and runs its 3MF export for ever (other formats answer at once)
//   anything else          builds one part; the export answers the format's letters
// Every result carries the session's tag (new with every session), the count of builds the
// session ran, the request's `_cacheKey` and the names of the font table.
#include "common/sha256.hpp"
#include "support/job_steps.hpp"
#include "text_product/request.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using common::Json;
using namespace testing_support;

// `tag`, `runs` and `builds` are set once when the program loads, so they last as long as its
// session: equal tags mean the same session. `runs` grows only after the loop, throw and `result`
// orders have been dealt with, so it counts builds that reach the standard answer. Each of those
// stores its order under `_cacheKey`, where a later export looks it up. With no export order the
// answer is the format's character codes: "stl" gives [115, 116, 108].
constexpr const char* kProgram = R"JS(
const tag = String(Math.random());
let runs = 0;
const builds = {};
globalThis.__kvr_build = (r) => {
  if (r.operation === 'export') {
    const order = builds[r._cacheKey];
    if (!order) throw 'no build ' + r._cacheKey;
    if (order.exportThrow) throw order.exportThrow;
    if (order.exportLoop && r.format === '3mf') for (;;) {}
    return 'export' in order ? { bytes: order.export } : { bytes: Array.from(r.format, (c) => c.charCodeAt(0)) };
  }
  const chu = String(r.parameters.chu ?? '');
  if (chu === 'loop') for (;;) {}
  if (chu.startsWith('throw:')) throw chu.slice(6);
  const order = chu.startsWith('{') ? JSON.parse(chu) : {};
  if (order.result) return order.result;
  runs++;
  builds[r._cacheKey] = order;
  return {
    parts: [{ name: 'Chữ', color: '#ff0000', triangles: [0, 0, 0, 1, 0, 0, 0, 1, 0] }],
    warnings: [], measurements: { rong: 1, cao: 1, day: 0 },
    tag, runs, key: r._cacheKey, revision: r.revision, fonts: Object.keys(globalThis.__kvr_font_bytes),
  };
};
)JS";

// Follows the reason when a started export fails. It begins with the full stop that ends the
// reason, so "Xuất hỏng" becomes "Xuất hỏng. Hãy dựng lại mô hình trước khi xuất."
const std::string kRebuild = ". Hãy dựng lại mô hình trước khi xuất.";

// One connection serves all the steps here, so the ownership test below varies only the project.
const JobSteps jobs{"text", connection("t", "https://example.invalid")};

// Takes the parameters as they are, which lets the font cases omit `font` or give it a wrong type.
Json with_parameters(Json parameters, std::uint64_t revision = 1) {
    return {{"parameters", parameters}, {"revision", revision}};
}
// Calls with the same arguments give equal requests and so the same cache key; another `chu` or
// revision gives another key.
Json request(const std::string& chu = "Xin chào", std::uint64_t revision = 1) {
    return with_parameters(Json{{"chu", chu}, {"font", "Anton"}}, revision);
}

// Builds always run under project A; only exports and releases name another project.
Json build(const Json& req, const std::string& job_id) { return jobs.build(req, job_id, kProjectA); }

Json export_step(const std::string& job_id, const std::string& format = "stl", const std::string& project = kProjectA) {
    return jobs.export_step(job_id, project, {{"format", format}});
}

// GoogleTest constructs the fixture anew for each test, so no test sees the steps object of
// another.
class TextJobs : public ::testing::Test {
protected:
    InvokeSteps steps{{{"text", kProgram}}};
};

// Two jobs send one request. The second is answered from the cache but becomes the owner of the
// build, so an export under the first job's id is refused while the second can export repeatedly.
TEST_F(TextJobs, TheSameRequestIsAnsweredFromTheCacheAndANewRevisionBuildsAgain) {
    auto answers = steps.run(Json::array({
        build(request(), job(1)),
        build(request(), job(2)),
        export_step(job(1)),
        export_step(job(2), "stl"),
        export_step(job(2), "3mf"),
        build(request("Xin chào", 2), job(3)),
    }));
    // The assertion stops the test here if an answer is missing, before the indexing below could
    // run past the end.
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0].json["runs"], 1) << answers[0].text();
    // The whole answer is compared, tag and count included, so a second run of the program would
    // show as a different `runs`.
    EXPECT_EQ(answers[1].json, answers[0].json) << "the second build ran the program again";
    text_product::Request r;
    // read_request returns an error or nothing, so false means the request was read. The key the
    // program received must be the SHA-256, in hex, of the compact bytes worked out here.
    ASSERT_FALSE(text_product::read_request(request(), r));
    EXPECT_EQ(answers[0].json["key"], common::sha256_hex(text_product::to_compact_bytes(r)));
    EXPECT_EQ(answers[2].text(), "Bản dựng sản phẩm chữ đã thay đổi.");
    EXPECT_EQ(answers[3].json, letters("stl"));
    EXPECT_EQ(answers[4].json, letters("3mf")) << "the same build could not be exported again";
    // The revision is part of the hashed bytes, so the same text at revision 2 misses the cache
    // and the same session counts a second run.
    EXPECT_EQ(answers[5].json["runs"], 2);
    EXPECT_EQ(answers[5].json["revision"], 2);
}

// The looping build is detached so that later steps can be sent while it runs. The busy step holds
// them until the job has the slot, and the settle step lets the cancelled build finish before the
// next one starts.
TEST_F(TextJobs, BusyFormatAndCancelOfARunningBuild) {
    auto answers = steps.run(Json::array({
        detached(build(request("loop"), job(1))),
        jobs.busy(),
        export_step(job(1), "STL"),
        export_step(job(1), "svg"),
        build(request(), job(2)),
        jobs.cancel(job(2)),
        jobs.cancel(job(1)),
        settle(),
        build(request(), job(3)),
        export_step(job(3), "svg"),
    }));
    // Ten steps give eight answers, because the busy and settle steps add none. The detached build
    // still answers at its own place, index 0.
    ASSERT_EQ(answers.size(), 8u);
    // A cancel can be noticed at several points of a build, each with its own message, so any of
    // these texts passes.
    const std::set<std::string> cancelled{"Đã hủy dựng sản phẩm chữ.", "Đã hủy dựng mô hình.",
                                          "Đã hủy hoặc hết thời gian dựng mô hình.",
                                          "JavaScript execution terminated.", "Đã hủy tải tài nguyên."};
    EXPECT_TRUE(cancelled.count(answers[0].text())) << answers[0].text();
    // The format is checked before the slot: upper-case "STL" is refused as invalid even while a
    // job runs, whereas the valid "svg" gets as far as the busy answer.
    EXPECT_EQ(answers[1].text(), "INVALID_TEXT_FORMAT");
    EXPECT_EQ(answers[2].text(), "Bộ xuất sản phẩm chữ đang bận.");
    EXPECT_EQ(answers[3].text(), "Bộ dựng sản phẩm chữ đang bận.");
    // Cancel answers null in both cases: job 2 was turned away as busy, and job 1 is the one
    // running.
    EXPECT_TRUE(answers[4].json.is_null());
    EXPECT_TRUE(answers[5].json.is_null());
    // The looping build never reached `runs++`, so the count here is 1 whether or not the session
    // was replaced.
    EXPECT_EQ(answers[6].json["runs"], 1) << answers[6].text();
    EXPECT_EQ(answers[7].json, letters("svg"));
}

// The build's arguments are read on a task and the cancel is answered on the main thread, so a
// cancel sent right after its build can come first; the build must still end cancelled. Here the
// cancel is answered before the build is even sent, which is the same order, every time.
TEST_F(TextJobs, ACancelThatOvertakesItsBuildCancelsIt) {
    auto answers = steps.run(Json::array({
        jobs.cancel(job(1)),
        build(request(), job(1)),
        build(request(), job(2)),
        jobs.cancel(job(2)),
        export_step(job(2)),
    }));
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_TRUE(answers[0].json.is_null());
    // The early cancel is held against job 1's id alone. Job 2 sends the same request and builds
    // normally, and its count of 1 shows that job 1 never got as far as a counted build.
    EXPECT_EQ(answers[1].text(), "Đã hủy dựng sản phẩm chữ.");
    EXPECT_EQ(answers[2].json["runs"], 1) << answers[2].text();
    EXPECT_TRUE(answers[3].json.is_null());
    EXPECT_EQ(answers[4].json, letters("stl")) << "a late cancel reached the export";
}

// Four builds cover an export that throws, one with an invalid byte, one with valid bytes and one
// cancelled while it loops. Each has its own `chu`, so none is answered from an earlier build's
// cache.
TEST_F(TextJobs, AFailedExportDropsTheBuildAndSaysToRebuild) {
    auto answers = steps.run(Json::array({
        build(request(R"({"exportThrow":"Xuất hỏng"})"), job(1)),
        export_step(job(1)),
        export_step(job(1)),
        build(request(R"({"export":[256]})"), job(2)),
        export_step(job(2)),
        build(request(R"({"export":[0,255]})"), job(3)),
        export_step(job(3)),
        build(request(R"({"exportLoop":true})"), job(4)),
        detached(export_step(job(4), "3mf")),
        jobs.busy(),
        jobs.cancel(job(4)),
        settle(),
        export_step(job(4)),
    }));
    // Thirteen steps give eleven answers, since busy and settle add none; the detached export is
    // index 8 and the last export index 10.
    ASSERT_EQ(answers.size(), 11u);
    EXPECT_EQ(answers[1].text(), "Xuất hỏng" + kRebuild);
    // The failed export dropped the build, so repeating it finds nothing to export instead of
    // failing the same way.
    EXPECT_EQ(answers[2].text(), "Chưa có sản phẩm chữ để xuất.");
    // 256 does not fit in a byte and is refused; 0 and 255, the two ends of the range, come back
    // unchanged below.
    EXPECT_EQ(answers[4].text(), "INVALID_TEXT_EXPORT" + kRebuild);
    EXPECT_EQ(answers[6].json, Json::array({0, 255}));
    // Only the last text lacks the rebuild suffix, and it is the one that selects the first branch
    // below.
    const std::set<std::string> cancelled{"Đã hủy dựng sản phẩm chữ." + kRebuild, "Đã hủy dựng mô hình." + kRebuild,
                                          "Đã hủy hoặc hết thời gian dựng mô hình." + kRebuild,
                                          "JavaScript execution terminated." + kRebuild,
                                          "Đã hủy dựng sản phẩm chữ."};
    EXPECT_TRUE(cancelled.count(answers[8].text())) << answers[8].text();
    EXPECT_TRUE(answers[9].json.is_null());
    // A cancel before the export's first check leaves the build, which then exports (in a format
    // that answers at once); any later one drops it.
    if (answers[8].text() == "Đã hủy dựng sản phẩm chữ.")
        EXPECT_EQ(answers[10].json, letters("stl")) << answers[10].text();
    else
        EXPECT_EQ(answers[10].text(), "Chưa có sản phẩm chữ để xuất.");
}

TEST_F(TextJobs, RefusedResultsKeepTheSessionAndTheLastBuild) {
    auto answers = steps.run(Json::array({
        build(request(), job(1)),
        build(request(R"({"result":{"parts":[{"name":"a"}]}})"), job(2)),
        build(request(R"({"result":{"parts":{}}})"), job(3)),
        build(request(R"({"result":[]})"), job(4)),
        build(request("throw:Chữ hỏng"), job(5)),
        build(request(), job(6)),
        export_step(job(1)),
    }));
    ASSERT_EQ(answers.size(), 7u);
    // This part has a name but no `triangles` list. The next two results have the wrong shape:
    // `parts` is an object, then the result itself is an array.
    EXPECT_EQ(answers[1].text(), "TOO_MANY_TRIANGLES");
    EXPECT_EQ(answers[2].text(), "INVALID_TEXT_OUTPUT");
    // An empty array is truthy in JavaScript, so the program does return it as the result instead
    // of going on to a normal build.
    EXPECT_EQ(answers[3].text(), "INVALID_TEXT_OUTPUT");
    // The program cuts off the six characters of "throw:" and throws the rest, which must arrive
    // unchanged and without the rebuild suffix.
    EXPECT_EQ(answers[4].text(), "Chữ hỏng");
    // The failed run dropped the session and the last build: the first request runs anew.
    EXPECT_NE(answers[5].json["tag"], answers[0].json["tag"]);
    // Job 6 made the latest build, so job 1 can no longer export even though both sent the same
    // request.
    EXPECT_EQ(answers[6].text(), "Bản dựng sản phẩm chữ đã thay đổi.");
}

TEST_F(TextJobs, FontsAreResolvedByTheRulesOfTheParameters) {
    const std::filesystem::path font = std::filesystem::path(VARNOK_BINARY_DIR) / "fixtures/installed_fonts/typographic.ttf";
    // The copy must be in place before the steps run, since one case asks for this font by its
    // identifier.
    std::filesystem::copy_file(font, steps.fonts_dir() / "typographic.ttf");
    // An installed font is named by "system:" and the SHA-256 of its file's bytes, not by its file
    // name.
    const std::string system_id = "system:" + common::sha256_hex(testing_support::read_file(font));
    std::string upper = system_id;
    upper.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(upper.back())));
    // If the last digit is 0 to 9, toupper changes nothing. Then index 10 becomes 'G', which is no
    // hex digit; "system:" takes indexes 0 to 6, so index 10 lies within the hash. Either way the
    // identifier is malformed.
    if (upper == system_id) upper[10] = 'G';

    struct Case {
        const char* what;
        Json parameters;
        Json fonts;  // the font table's names, or the refusal
    };
    // The lists are compared in order: text fonts first, then the two wasm modules. A missing or
    // non-string `font` brings in BeVietnamProBold, while an empty one brings in no font. Each
    // case has its own `chu`, so none is answered from another's cached build.
    const Case cases[] = {
        {"no font", {{"chu", "a"}}, Json::array({"BeVietnamProBold.ttf", "__manifold.wasm", "__harfbuzz.wasm"})},
        {"an empty font", {{"chu", "b"}, {"font", ""}}, Json::array({"__manifold.wasm", "__harfbuzz.wasm"})},
        {"a font that is no string", {{"chu", "c"}, {"font", 3}}, Json::array({"BeVietnamProBold.ttf", "__manifold.wasm", "__harfbuzz.wasm"})},
        {"an upload skips the font, not the second font",
         {{"chu", "d"}, {"font", "Nope"}, {"fontData", "AAAA"}, {"fontPhu", "Anton"}},
         Json::array({"Anton.ttf", "__manifold.wasm", "__harfbuzz.wasm"})},
        {"an empty upload does not", {{"chu", "e"}, {"font", "Anton"}, {"fontData", ""}}, Json::array({"Anton.ttf", "__manifold.wasm", "__harfbuzz.wasm"})},
        {"one font twice", {{"chu", "f"}, {"font", "Anton"}, {"fontPhu", "Anton"}}, Json::array({"Anton.ttf", "__manifold.wasm", "__harfbuzz.wasm"})},
        {"an installed font", {{"chu", "g"}, {"font", system_id}, {"fontPhu", "Anton"}},
         Json::array({"Anton.ttf", system_id, "__manifold.wasm", "__harfbuzz.wasm"})},
        {"an identifier with an upper-case digit", {{"chu", "h"}, {"font", upper}}, "INVALID_FONT"},
        {"a name in another case", {{"chu", "i"}, {"font", "anton"}}, "INVALID_FONT"},
        {"an installed font that is gone", {{"chu", "j"}, {"font", "system:" + std::string(64, '0')}},
         "Font máy tính không còn khả dụng. Hãy tải lại danh sách font."},
    };
    Json list = Json::array();
    int n = 1;
    for (const Case& c : cases) list.push_back(build(with_parameters(c.parameters), job(n++)));
    auto answers = steps.run(list);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A string in `fonts` marks an expected refusal and is matched with the answer's text; an
        // array is matched with the names the program saw.
        if (cases[i].fonts.is_string()) EXPECT_EQ(answers[i].text(), cases[i].fonts) << cases[i].what;
        else EXPECT_EQ(answers[i].json["fonts"], cases[i].fonts) << cases[i].what << ": " << answers[i].text();
    }
}

TEST_F(TextJobs, TheCacheBelongsToOneConnectionAndDesign) {
    const std::string changed = "Thiết kế sản phẩm chữ đã thay đổi. Hãy dựng lại mô hình trước khi xuất.";
    auto answers = steps.run(Json::array({
        build(request(), job(1)),
        export_step(job(1), "stl", kProjectB),
        export_step(job(1)),
        build(request(), job(2)),
        jobs.release(kProjectB),
        export_step(job(2)),
        jobs.release(kProjectA),
        export_step(job(2)),
    }));
    ASSERT_EQ(answers.size(), 8u);
    // An export for project B is not just refused: it also drops project A's build, so A's own
    // export then fails with the same text.
    EXPECT_EQ(answers[1].text(), changed);
    EXPECT_EQ(answers[2].text(), changed);
    // The request is the same as the first, so a new tag proves that the session was replaced and
    // the answer did not come from the cache.
    EXPECT_NE(answers[3].json["tag"], answers[0].json["tag"]);
    EXPECT_TRUE(answers[4].json.is_null());
    // Releasing project B leaves project A's build alone; only the release of A itself makes the
    // next export fail.
    EXPECT_EQ(answers[5].json, letters("stl"));
    EXPECT_TRUE(answers[6].json.is_null());
    EXPECT_EQ(answers[7].text(), changed);
}

}  // namespace
