// The Maker build, export, release and cancel through varnok-invoke, with a Maker geometry
// program written here. Every request carries a mesh, which always sends it to the script. The
// program takes its orders from the request's `layers.order`:
//   {"loop": true}        runs for ever (until cancelled)
//   {"throw": TEXT}       fails with TEXT
//   {"result": R}         answers R as the build's result
//   {"export": V}         builds, and later answers the export with {"bytes": V}
//   {"exportThrow": TEXT} builds, and fails every export with TEXT
//   {"exportThrowFor": F} builds, and fails the exports in format F with "Lỗi xuất"
//   {"solids": true}      builds only when handed the solid library, as the real script's
//                         products that make solids do
//   {"jitter": X}         builds with X times the session's own random tag added to one corner
//   anything else         builds one part; the export answers the format's letters
// Builds are kept under the request's `_cacheKey`, where the export looks for them. The check
// value of every result carries the session's tag, the count of builds it ran, the `_cacheKey`,
// whether the request held the picture and the host's traced picture (`_core`) and, for each entry
// of the font table, its length and FNV-1a hash.
#include "support/font_fixtures.hpp"
#include "support/job_steps.hpp"
#include "support/maker_pictures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

using common::Json;
using namespace testing_support;

constexpr const char* kProgram = R"JS(
const tag = Math.random();
let runs = 0;
const builds = {};
const fnv = (bytes) => {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
  return h;
};
globalThis.__kvr_build = (r) => {
  if (r.operation === 'export') {
    const order = builds[r._cacheKey];
    if (!order) throw 'no build ' + r._cacheKey;
    if (order.exportThrow) throw order.exportThrow;
    if (order.exportThrowFor === r.format) throw 'Lỗi xuất';
    return 'export' in order ? { bytes: order.export } : { bytes: Array.from(r.format, (c) => c.charCodeAt(0)) };
  }
  const order = (r.layers && r.layers.order) || {};
  if (order.loop) for (;;) {}
  if (order.throw) throw order.throw;
  if (order.result) return order.result;
  if (order.solids && !globalThis.__kvr_font_bytes['__manifold.wasm']) throw 'Thiếu thư viện dựng hình.';
  runs++;
  builds[r._cacheKey] = order;
  const fonts = {};
  for (const [name, bytes] of Object.entries(globalThis.__kvr_font_bytes)) fonts[name] = { length: bytes.length, fnv: fnv(bytes) };
  return {
    parts: [{ name: 'Thân', color: '#ff0000', triangles: [0.1 + tag * (order.jitter || 0), 0, 0, 1, 0, 0, 0, 1, 0] }],
    warnings: [], measurements: { rong: 1, cao: 1, day: 0 },
    palette: [], preview: { width: 1, height: 1, rgba: 'AAAAAA==' },
    check: { tag, runs, key: r._cacheKey, fonts, picture: r.image !== undefined, traced: r._core !== undefined },
  };
};
)JS";

const JobSteps jobs{"maker", connection()};

Json request(Json order = Json::object(), Json text = nullptr) {
    Json r{{"mode", "keychain"},
           {"values", Json::object()},
           {"image", {{"width", 8}, {"height", 8}, {"rgba", std::string(340, 'A') + "AA=="}}},
           {"mesh", Json::object()},
           {"layers", {{"order", std::move(order)}}}};
    if (!text.is_null()) r["text"] = std::move(text);
    return r;
}

// Every build writes its preview message to a file named after its job.
Json build(const Json& req, const std::string& job_id, const char* project = kProjectA, Json extra = Json::object()) {
    Json step = jobs.build(req, job_id, project, extra);
    step["rawOut"] = job_id + ".kvrm";
    return step;
}

Json export_step(const std::string& snapshot, const std::string& format = "3mf", const char* project = kProjectA,
                 const std::string& job_id = job(90)) {
    return jobs.export_step(job_id, project, {{"snapshotKey", snapshot}, {"format", format}});
}

Json header(const StepAnswer& answer) { return preview_header(answer, "KVRM"); }

class MakerJobs : public ::testing::Test {
protected:
    InvokeSteps steps{{{"maker", kProgram}}};
};

TEST_F(MakerJobs, AScriptBuildIsExportedFromItsOwnSessionInEveryFormat) {
    auto answers = steps.run(Json::array({
        build(request(), job(1)),
        build(request(), job(2)),
        export_step(job(2), "svg"),
        export_step(job(2), "scad"),
        export_step(job(1)),
        build(request({{"export", {0, 255, 7}}}), job(3)),
        export_step(job(3), "svg"),
        build(request({{"export", Json::array()}}), job(4)),
        export_step(job(4), "svg"),
        export_step(job(4)),
        build(request(), job(5)),
    }));
    ASSERT_EQ(answers.size(), 11u);
    const Json first = header(answers[0]);
    ASSERT_TRUE(first.is_object()) << answers[0].text();
    EXPECT_EQ(first["check"]["key"], job(1));
    EXPECT_EQ(first["check"]["fonts"], Json::object()) << "a build without text hands no font";
    EXPECT_EQ(first["assembly"], nullptr);
    EXPECT_EQ(first["triangleCounts"], Json::array({9}));
    const Json second = header(answers[1]);
    EXPECT_EQ(second["check"]["runs"], 2) << "the second build of the scope loaded the script again";
    EXPECT_EQ(second["check"]["tag"], first["check"]["tag"]);
    // The exports ran only the export request: the next build is the session's third.
    EXPECT_EQ(answers[2].json, letters("svg")) << answers[2].text();
    EXPECT_EQ(answers[3].json, letters("scad")) << answers[3].text();
    EXPECT_EQ(answers[4].text(), "STALE_NATIVE_MAKER") << "an older build of the same design";
    EXPECT_EQ(header(answers[5])["check"]["runs"], 3);
    EXPECT_EQ(answers[6].json, Json::array({0, 255, 7})) << answers[6].text();
    EXPECT_EQ(answers[8].json, Json::array()) << "an empty file is the script's to answer";
    // A 3MF is written from the previewed parts without the script: a package, and no build run.
    ASSERT_TRUE(answers[9].json.is_array() && answers[9].json.size() > 4) << answers[9].text();
    EXPECT_EQ(Json(std::vector<Json>(answers[9].json.begin(), answers[9].json.begin() + 4)), Json::array({80, 75, 3, 4}));
    EXPECT_EQ(header(answers[10])["check"]["runs"], 5);
}

TEST_F(MakerJobs, TheKnownPreviewLeavesThePictureOutOfTheHeader) {
    auto answers = steps.run(Json::array({build(request(), job(1))}));
    const std::string hash = header(answers[0]).value("previewHash", "");
    ASSERT_EQ(hash.size(), 64u) << answers[0].text();
    std::string upper = hash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    answers = steps.run(Json::array({
        build(request(), job(2), kProjectA, {{"knownPreview", hash}}),
        build(request(), job(3), kProjectA, {{"knownPreview", upper}}),
        build(request(), job(4), kProjectA, {{"knownPreview", nullptr}}),
    }));
    EXPECT_FALSE(header(answers[0]).contains("preview"));
    EXPECT_EQ(header(answers[0])["previewHash"], hash);
    EXPECT_TRUE(header(answers[1]).contains("preview"));
    EXPECT_TRUE(header(answers[2]).contains("preview"));
}

TEST_F(MakerJobs, AFailedBuildDropsTheSessionAndLeavesNothingToExport) {
    auto answers = steps.run(Json::array({
        build(request(), job(1)),
        build(request({{"throw", "Hỏng rồi"}}), job(2)),
        export_step(job(1)),
        export_step(job(2)),
        build(request(), job(3)),
        build(request({{"result", {{"parts", Json::array()}, {"warnings", Json::array()}}}}), job(4)),
        build(request({{"result", {{"palette", Json::array()},
                                   {"preview", {{"width", -1}, {"height", 1}, {"rgba", ""}}},
                                   {"parts", Json::array()},
                                   {"measurements", {{"rong", 0}, {"cao", 0}, {"day", 0}}},
                                   {"warnings", Json::array()}}}}),
              job(5)),
        export_step(job(5)),
    }));
    ASSERT_EQ(answers.size(), 8u);
    const Json tag = header(answers[0])["check"]["tag"];
    EXPECT_EQ(answers[1].text(), "Hỏng rồi");
    EXPECT_EQ(answers[2].text(), "STALE_NATIVE_MAKER") << "a build clears the snapshot when it starts";
    EXPECT_EQ(answers[3].text(), "STALE_NATIVE_MAKER");
    const Json after = header(answers[4]);
    EXPECT_NE(after["check"]["tag"], tag) << "the failed session was kept";
    EXPECT_EQ(after["check"]["runs"], 1);
    EXPECT_EQ(answers[5].text(), "INVALID_NATIVE_MAKER_OUTPUT");
    EXPECT_EQ(answers[6].text(), "INVALID_NATIVE_MAKER_OUTPUT");
    EXPECT_EQ(answers[7].text(), "STALE_NATIVE_MAKER");
}

TEST_F(MakerJobs, OneJobAtATimeAndACancelReachesOnlyItsOwnJob) {
    auto answers = steps.run(Json::array({
        build(request(), job(10)),
        detached(build(request({{"loop", true}}), job(1))),
        jobs.busy(),
        build(request(), job(2)),
        export_step(job(1), "3mf", kProjectA, job(3)),
        // The release waits for the script session the build holds, so it is not awaited here.
        detached(jobs.release(kProjectA)),
        jobs.cancel(job(9)),
        build(request(), job(4)),
        jobs.cancel(job(1)),
        settle(),
        build(request(), job(5)),
    }));
    ASSERT_EQ(answers.size(), 9u);
    const Json before = header(answers[0]);
    // The slot is busy from the claim on, so the cancel can land before the job's first check (its
    // own message), before the script host starts the program, or while it loops (the host's).
    const std::set<std::string> cancelled{"Đã hủy dựng Maker.", "Đã hủy dựng mô hình.",
                                          "Đã hủy hoặc hết thời gian dựng mô hình.", "JavaScript execution terminated."};
    EXPECT_TRUE(cancelled.count(answers[1].text())) << answers[1].text();
    EXPECT_EQ(answers[2].text(), "Bộ dựng Maker đang bận.");
    EXPECT_EQ(answers[3].text(), "Bộ dựng Maker đang bận.") << "an export waits for no build";
    EXPECT_EQ(answers[4].json, nullptr) << answers[4].text();
    EXPECT_EQ(answers[5].json, nullptr);
    EXPECT_EQ(answers[6].text(), "Bộ dựng Maker đang bận.") << "the release or the stale cancel freed the slot";
    EXPECT_EQ(answers[7].json, nullptr);
    const Json after = header(answers[8]);
    ASSERT_TRUE(after.is_object()) << answers[8].text();
    EXPECT_NE(after["check"]["tag"], before["check"]["tag"]) << "the cancelled session was used again";
}

// The build's arguments are read on a task and the cancel is answered on the main thread, so a
// cancel sent right after its build can come first; the build must still end cancelled. Here the
// cancel is answered before the build is even sent, which is the same order, every time.
TEST_F(MakerJobs, ACancelThatOvertakesItsBuildCancelsIt) {
    auto answers = steps.run(Json::array({
        jobs.cancel(job(1)),
        build(request(), job(1)),
        build(request(), job(2)),
        // A late cancel of a build that has ended reaches nothing later.
        jobs.cancel(job(2)),
        export_step(job(2), "svg", kProjectA, job(2)),
    }));
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0].json, nullptr);
    EXPECT_EQ(answers[1].text(), "Đã hủy dựng Maker.");
    EXPECT_TRUE(header(answers[2]).is_object()) << answers[2].text();
    EXPECT_EQ(answers[3].json, nullptr);
    EXPECT_EQ(answers[4].json, letters("svg")) << answers[4].text();
}

TEST_F(MakerJobs, ReleasingOneDesignLeavesTheOther) {
    auto answers = steps.run(Json::array({
        build(request(), job(1), kProjectA),
        build(request(), job(2), kProjectB),
        jobs.release(kProjectA),
        export_step(job(2), "svg", kProjectB),
        build(request(), job(3), kProjectB),
        jobs.release(kProjectB),
        export_step(job(3), "svg", kProjectB),
        jobs.release(kProjectB),
        jobs.release("not-a-uuid"),
    }));
    ASSERT_EQ(answers.size(), 9u);
    const Json b = header(answers[1]);
    EXPECT_NE(b["check"]["tag"], header(answers[0])["check"]["tag"]) << "another design shares no session";
    EXPECT_EQ(answers[3].json, letters("svg")) << answers[3].text();
    const Json b_again = header(answers[4]);
    EXPECT_EQ(b_again["check"]["tag"], b["check"]["tag"]);
    EXPECT_EQ(b_again["check"]["runs"], 2);
    EXPECT_EQ(answers[6].text(), "STALE_NATIVE_MAKER");
    EXPECT_EQ(answers[7].json, nullptr) << "releasing what is gone changes nothing";
    EXPECT_EQ(answers[8].text(), "Mã thiết kế không hợp lệ.");
}

TEST_F(MakerJobs, AnExportAfterAFailedExportRebuildsAndComparesTheParts) {
    // The failed export drops the session: the next export loads the script again and rebuilds
    // the previewed request before it asks for the file.
    auto answers = steps.run(Json::array({
        build(request({{"exportThrow", "Lỗi xuất"}, {"jitter", 1e-12}}), job(1)),
        export_step(job(1), "svg"),
        export_step(job(1), "svg"),
        build(request({{"exportThrow", "Lỗi xuất"}, {"jitter", 1}}), job(2)),
        export_step(job(2), "svg"),
        export_step(job(2), "svg"),
    }));
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[1].text(), "Lỗi xuất");
    EXPECT_EQ(answers[2].text(), "Lỗi xuất") << "a difference below float precision is the same mesh";
    EXPECT_EQ(answers[4].text(), "Lỗi xuất");
    EXPECT_EQ(answers[5].text(), "Mesh xuất khác bản xem trước Maker. Hãy dựng lại cấu hình trước khi xuất.");
}

TEST_F(MakerJobs, AnExportsRebuildIsHandedTheSolidLibrary) {
    // An imported mesh on a keychain is joined with the solid library; the failed export drops
    // the session, and the rebuild in the fresh one needs the library as the build did.
    Json solid = request({{"solids", true}, {"exportThrowFor", "svg"}});
    solid["values"]["impOn"] = true;
    auto answers = steps.run(Json::array({build(solid, job(1)), export_step(job(1), "svg"), export_step(job(1), "scad")}));
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_TRUE(answers[0].is_bytes) << answers[0].text();
    EXPECT_EQ(answers[1].text(), "Lỗi xuất");
    EXPECT_EQ(answers[2].json, letters("scad")) << answers[2].text();
}

TEST_F(MakerJobs, TheScriptsOwnProductsAreHandedTheTracedPictureInsteadOfThePicture) {
    Json clicky = request();
    clicky["mode"] = "clicky";
    clicky["image"] = testing_support::square_picture();
    clicky.erase("layers");  // the host reads the colour layers, where the program's orders are none
    Json imported = request();
    imported["image"] = testing_support::square_picture();
    auto answers = steps.run(Json::array({build(clicky, job(1)), build(imported, job(2))}));
    ASSERT_EQ(answers.size(), 2u);
    const Json traced = header(answers[0]), other = header(answers[1]);
    ASSERT_TRUE(traced.is_object()) << answers[0].text();
    ASSERT_TRUE(other.is_object()) << answers[1].text();
    EXPECT_EQ(traced["check"]["traced"], true);
    EXPECT_EQ(traced["check"]["picture"], false);
    EXPECT_EQ(other["check"]["traced"], false) << "a keychain the script only joins a mesh to";
    EXPECT_EQ(other["check"]["picture"], true);
    // The preview is the traced picture's, whatever the program answered.
    EXPECT_EQ(traced["preview"]["width"], 32);
    EXPECT_EQ(other["preview"]["width"], 1);
}

TEST_F(MakerJobs, CallsWithBadIdentifiersAreRefusedBeforeAnyWork) {
    auto answers = steps.run(Json::array({
        build(request(), "nope"),
        build(request(), job(1), "nope"),
        build(request(), job(2)),
        export_step(job(2), "stl"),
        export_step("nope", "3mf"),
        export_step(job(2), "3mf", kProjectA, "nope"),
        export_step(job(2), "3MF"),
        jobs.cancel("nope"),
    }));
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[0].text(), "Mã thiết kế hoặc tác vụ không hợp lệ.");
    EXPECT_EQ(answers[1].text(), "Mã thiết kế hoặc tác vụ không hợp lệ.");
    ASSERT_TRUE(answers[2].is_bytes) << answers[2].text();
    for (int i : {3, 4, 5, 6}) EXPECT_EQ(answers[i].text(), "INVALID_NATIVE_MAKER_EXPORT") << i;
    EXPECT_EQ(answers[7].json, nullptr);
}

std::uint32_t fnv(const std::string& bytes) {
    std::uint32_t h = 0x811c9dc5;
    for (unsigned char c : bytes) h = (h ^ c) * 0x01000193u;
    return h;
}

TEST_F(MakerJobs, AnInstalledFontReachesTheScriptWithItsOwnBytes) {
    const std::string id = testing_support::sha256sum_id(testing_support::kDejaVuSans);
    const std::string bytes = testing_support::read_file(testing_support::kDejaVuSans);
    auto answers = steps.run(Json::array({
        build(request({}, {{"s", "Chữ"}, {"font", id}}), job(1)),
        // Blank text needs no font, so a name that exists nowhere is never looked up.
        build(request({}, {{"s", " \t"}, {"font", "Không có.ttf"}}), job(2)),
    }));
    const Json fonts = header(answers[0])["check"]["fonts"];
    ASSERT_TRUE(fonts.contains(id)) << answers[0].text() << fonts;
    EXPECT_EQ(fonts[id]["length"], bytes.size());
    EXPECT_EQ(fonts[id]["fnv"], fnv(bytes));
    EXPECT_EQ(header(answers[1])["check"]["fonts"], Json::object()) << answers[1].text();
    EXPECT_NE(header(answers[1])["check"]["tag"], header(answers[0])["check"]["tag"])
        << "a build with another font kept the session of the first";
}

}  // namespace
