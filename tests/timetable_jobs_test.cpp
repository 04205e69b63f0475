// The timetable build, export, release and cancel through varnok-invoke, with a geometry program
// written here. The program takes its orders from the board's title (settings.tieuDe.chu):
//   "loop"          runs for ever (until cancelled)
//   "throw:TEXT"    fails with TEXT
//   {"export": V}   builds, and later answers the export with {"bytes": V}
//   {"exportThrow": TEXT}  builds, and fails the export with TEXT
//   anything else   builds; the export answers [1, 2, 3]
// Every preview header carries the session's tag (new with every session), the count of builds the
// session ran, the request's `_cacheKey` and `_binary`, and the names of the font table.
#include "native_timetable/preview.hpp"
#include "support/job_steps.hpp"
#include "support/timetable_fixtures.hpp"
#include "timetable/input.hpp"

#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using common::Json;
using namespace testing_support;

constexpr const char* kProgram = R"JS(
const tag = String(Math.random());
let runs = 0;
const builds = {};
const floats = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]);
const data = btoa(String.fromCharCode(...new Uint8Array(floats.buffer)));
globalThis.__kvr_build = (r) => {
  if (r.operation === 'export') {
    const order = builds[r._cacheKey];
    if (!order) throw new Error('no build ' + r._cacheKey);
    if (order.exportThrow) throw order.exportThrow;
    return 'export' in order ? { bytes: order.export } : { bytes: [1, 2, 3] };
  }
  const title = r.settings.tieuDe.chu;
  if (title === 'loop') for (;;) {}
  if (title.startsWith('throw:')) throw title.slice(6);
  runs++;
  builds[r._cacheKey] = title.startsWith('{') ? JSON.parse(title) : {};
  return {
    previewHeader: {
      parts: [{ name: 'Bảng', color: '#ffffff' }], triangleCounts: [9],
      tag, runs, key: r._cacheKey, binary: r._binary, fonts: Object.keys(globalThis.__kvr_font_bytes),
    },
    previewData: data,
  };
};
)JS";

const JobSteps jobs{"timetable", connection("")};

Json request(const std::string& title = "THỜI KHOÁ BIỂU") {
    Json settings = testing_support::timetable_defaults();
    settings["tieuDe"]["chu"] = title;
    return Json{{"settings", settings}, {"machine", "bambu"}, {"stickers", nullptr}};
}

// `raw` names the file the preview message goes to; `conn` replaces the usual connection.
Json build(const Json& req, const std::string& job_id, const std::string& raw = "", const Json& conn = nullptr) {
    Json step = jobs.build(req, job_id, kProjectA, conn.is_null() ? Json::object() : Json{{"connection", conn}});
    if (!raw.empty()) step["rawOut"] = raw;
    return step;
}

Json export_step(const std::string& job_id, const std::string& project = kProjectA) {
    return jobs.export_step(job_id, project);
}

// The header of a preview message.
Json header_of(const StepAnswer& answer) {
    EXPECT_TRUE(answer.is_bytes) << answer.text();
    return preview_header(answer, "KVRT");
}

std::string key_of(const Json& req) {
    timetable::input::Request r;
    EXPECT_FALSE(timetable::input::read_request(req, r).has_value());
    return common::sha256_hex(timetable::input::to_bytes(r));
}

class TimetableJobs : public ::testing::Test {
protected:
    InvokeSteps steps{{{"timetable", kProgram}}};
};

TEST_F(TimetableJobs, TheSameRequestAnswersTheSameBytesAndTakesOverTheJobId) {
    const Json req = request();
    auto answers = steps.run(Json::array({
        build(req, job(1), "first.kvrt"),
        build(req, job(2), "second.kvrt"),
        export_step(job(1)),
        export_step(job(2)),
        build(request("Lớp 5A"), job(3), "third.kvrt"),
        export_step(job(2)),
    }));
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_FALSE(answers[0].raw.empty());
    EXPECT_EQ(answers[1].raw, answers[0].raw) << "the second build ran the program again";
    const Json header = header_of(answers[0]);
    EXPECT_EQ(header["runs"], 1);
    EXPECT_EQ(header["key"], key_of(req));
    EXPECT_EQ(header["binary"], true);
    EXPECT_EQ(answers[2].text(), "Bản dựng thời khóa biểu đã thay đổi.");
    EXPECT_EQ(answers[3].json, Json::array({1, 2, 3}));
    // Another request runs in the same session; the earlier build is no longer the one to export.
    const Json third = header_of(answers[4]);
    EXPECT_EQ(third["runs"], 2);
    EXPECT_EQ(third["tag"], header["tag"]);
    EXPECT_EQ(answers[5].text(), "Bản dựng thời khóa biểu đã thay đổi.");
}

TEST_F(TimetableJobs, BusyWhileAJobRunsAndCancelStopsOnlyThatJob) {
    auto answers = steps.run(Json::array({
        detached(build(request("loop"), job(1))),
        jobs.busy(),
        build(request(), job(2)),
        build(request(), job(1)),
        export_step(job(1)),
        jobs.cancel(job(2)),
        jobs.cancel("not a uuid"),
        jobs.cancel(job(1)),
        settle(),
        build(request(), job(3), "after.kvrt"),
        export_step(job(1)),
        jobs.cancel(job(3)),
        export_step(job(3)),
    }));
    ASSERT_EQ(answers.size(), 11u);
    const std::set<std::string> cancelled{"Đã hủy dựng thời khóa biểu.", "Đã hủy dựng mô hình.",
                                          "Đã hủy hoặc hết thời gian dựng mô hình.",
                                          "JavaScript execution terminated.", "Đã hủy tải tài nguyên."};
    EXPECT_TRUE(cancelled.count(answers[0].text())) << answers[0].text();
    for (int i : {1, 2, 3}) EXPECT_EQ(answers[i].text(), "Bộ dựng thời khóa biểu đang bận.") << i;
    for (int i : {4, 5, 6}) EXPECT_TRUE(answers[i].json.is_null()) << i;
    // The cancelled run's session is gone: the next build runs in a fresh one and succeeds.
    EXPECT_EQ(header_of(answers[7])["runs"], 1);
    EXPECT_EQ(answers[8].text(), "Bản dựng thời khóa biểu đã thay đổi.");
    // A cancel after its job ended affects no later job.
    EXPECT_TRUE(answers[9].json.is_null());
    EXPECT_EQ(answers[10].json, Json::array({1, 2, 3}));
}

// The build's arguments are read on a task and the cancel is answered on the main thread, so a
// cancel sent right after its build can come first; the build must still end cancelled. Here the
// cancel is answered before the build is even sent, which is the same order, every time.
TEST_F(TimetableJobs, ACancelThatOvertakesItsBuildCancelsIt) {
    auto answers = steps.run(Json::array({
        jobs.cancel(job(1)),
        build(request(), job(1)),
        build(request(), job(2), "second.kvrt"),
        export_step(job(2)),
    }));
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[0].json.is_null());
    EXPECT_EQ(answers[1].text(), "Đã hủy dựng thời khóa biểu.");
    EXPECT_EQ(header_of(answers[2])["runs"], 1) << "the cancel reached another build";
    EXPECT_EQ(answers[3].json, Json::array({1, 2, 3}));
}

TEST_F(TimetableJobs, AFailedRunDropsTheSessionAndTheLastBuild) {
    auto answers = steps.run(Json::array({
        build(request(), job(1), "first.kvrt"),
        build(request("throw:Bảng hỏng"), job(2)),
        export_step(job(1)),
        build(request(), job(3), "again.kvrt"),
        build(request(R"({"exportThrow":"Xuất hỏng"})"), job(4)),
        export_step(job(4)),
        export_step(job(4)),
    }));
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[1].text(), "Bảng hỏng");
    EXPECT_EQ(answers[2].text(), "Chưa có thời khóa biểu để xuất.");
    const Json first = header_of(answers[0]), again = header_of(answers[3]);
    EXPECT_EQ(again["runs"], 1);
    EXPECT_NE(again["tag"], first["tag"]) << "the same request was answered from a dropped build";
    EXPECT_EQ(answers[5].text(), "Xuất hỏng");
    EXPECT_EQ(answers[6].text(), "Chưa có thời khóa biểu để xuất.");
}

TEST_F(TimetableJobs, TheExportTakesOnlyByteValues) {
    struct Case {
        const char* bytes;  // the program's `bytes`, as JSON text
        Json answer;        // the export's answer, or the rejection text
    };
    const Case cases[] = {
        {"[0,255,7]", Json::array({0, 255, 7})},
        {"[]", Json::array()},
        {"[256]", "INVALID_TIMETABLE_EXPORT"},
        {"[-1]", "INVALID_TIMETABLE_EXPORT"},
        {"[1.5]", "INVALID_TIMETABLE_EXPORT"},
        {"[\"1\"]", "INVALID_TIMETABLE_EXPORT"},
        {"\"AAEC\"", "INVALID_TIMETABLE_EXPORT"},
        {"null", "INVALID_TIMETABLE_EXPORT"},
    };
    Json list = Json::array();
    int n = 1;
    for (const Case& c : cases) {
        list.push_back(build(request(std::string(R"({"export":)") + c.bytes + "}"), job(n)));
        list.push_back(export_step(job(n)));
        list.push_back(export_step(job(n)));  // a refused reply keeps the build for another try
        ++n;
    }
    auto answers = steps.run(list);
    ASSERT_EQ(answers.size(), list.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (std::size_t k : {1, 2}) {
            const StepAnswer& a = answers[3 * i + k];
            if (cases[i].answer.is_string()) EXPECT_EQ(a.text(), cases[i].answer) << cases[i].bytes;
            else EXPECT_EQ(a.json, cases[i].answer) << cases[i].bytes;
        }
    }
}

TEST_F(TimetableJobs, TheCacheBelongsToOneConnectionAndDesign) {
    auto answers = steps.run(Json::array({
        build(request(), job(1), "first.kvrt"),
        export_step(job(1), kProjectB),
        export_step(job(1)),
        build(request(), job(2), "rebuilt.kvrt"),
        jobs.release(kProjectB),
        export_step(job(2)),
        jobs.release(kProjectA),
        export_step(job(2)),
        build(request(), job(3), "token-a.kvrt", connection("a")),
        build(request(), job(4), "token-b.kvrt", connection("b")),
        jobs.release("not a uuid"),
        export_step("job 5"),
    }));
    ASSERT_EQ(answers.size(), 12u);
    const std::string changed = "Thiết kế thời khóa biểu đã thay đổi. Hãy dựng lại thời khóa biểu trước khi xuất.";
    EXPECT_EQ(answers[1].text(), changed);
    EXPECT_EQ(answers[2].text(), changed) << "the export for another design did not reset the cache";
    EXPECT_NE(header_of(answers[3])["tag"], header_of(answers[0])["tag"]);
    EXPECT_TRUE(answers[4].json.is_null());
    EXPECT_EQ(answers[5].json, Json::array({1, 2, 3}));
    EXPECT_TRUE(answers[6].json.is_null());
    EXPECT_EQ(answers[7].text(), changed);
    EXPECT_NE(header_of(answers[9])["tag"], header_of(answers[8])["tag"]) << "another token shared the cache";
    EXPECT_EQ(answers[10].text(), "Mã thiết kế không hợp lệ.");
    EXPECT_EQ(answers[11].text(), "Mã tác vụ không hợp lệ.");
}

TEST_F(TimetableJobs, FontsComeFromThePackOrTheInstalledFonts) {
    const std::filesystem::path font = std::filesystem::path(VARNOK_BINARY_DIR) / "fixtures/installed_fonts/typographic.ttf";
    std::filesystem::copy_file(font, steps.fonts_dir() / "typographic.ttf");
    const std::string system_id = "system:" + common::sha256_hex(testing_support::read_file(font));

    Json mixed = request();
    mixed["settings"]["tieuDe"]["font"] = "chewy";
    mixed["settings"]["monHoc"]["font"] = system_id;
    Json gone = request();
    gone["settings"]["ngay"]["font"] = "system:" + std::string(64, '0');
    auto answers = steps.run(Json::array({
        build(request(), job(1), "default.kvrt"),
        build(mixed, job(2), "mixed.kvrt"),
        build(gone, job(3)),
        build(request("Lớp 1"), job(4), "after.kvrt"),
    }));
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(header_of(answers[0])["fonts"], Json::array({"Baloo2.ttf", "__manifold.wasm", "__harfbuzz.wasm"}));
    EXPECT_EQ(header_of(answers[1])["fonts"], Json::array({"Baloo2.ttf", "Chewy.ttf", system_id, "__manifold.wasm", "__harfbuzz.wasm"}));
    EXPECT_EQ(answers[2].text(), "Font máy tính không còn khả dụng. Hãy tải lại danh sách font.");
    // A font that is gone ends that build only: the session stays for the next one.
    EXPECT_EQ(header_of(answers[3])["tag"], header_of(answers[0])["tag"]);
}

}  // namespace
