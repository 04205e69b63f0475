// `build_local_timetable` through the real command table: its arguments, the job identifier and
// the request check answer before the job slot is looked at; and the development command that
// checks a request file.
#include "desktop/dispatcher.hpp"
#include "native_timetable/state.hpp"
#include "support/dispatch.hpp"
#include "support/gzip_text.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/timetable_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::Json;
using testing_support::at;

constexpr const char* kBuild = "build_local_timetable";
// The project and job identifiers are in the dashed UUID form; the 32-digit case further down
// passes the same job digits without dashes.
constexpr const char* kJob = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* kProject = "11111111-2222-4333-8444-555555555555";
// A request that passes every check is built: by this program, which answers an empty board.
const std::string kBuilt = "";
// Stands in for the real geometry program. Its build function ignores the request and returns a
// header with no parts, so a request that clears the checks still settles with bytes.
const std::vector<std::uint8_t> kEmptyBoard = test_support::gzip_text(
    "globalThis.__kvr_build = () => ({previewHeader: {parts: [], triangleCounts: []}, previewData: ''});");

Json request_json() {
    return Json{{"settings", testing_support::timetable_defaults()}, {"machine", "bambu"}, {"stickers", nullptr}};
}

// Both parameters have defaults, so a case spells out only the argument it breaks. They are taken
// by value and moved into the result, which leaves a caller's own Json usable for the next case.
Json build_args(Json request = request_json(), std::string job = kJob) {
    return Json{{"connection", {{"url", ""}, {"token", ""}}},
                {"request", std::move(request)},
                {"projectId", kProject},
                {"jobId", std::move(job)}};
}

// Builds the whole rejection text for an argument that cannot be read, so the cases compare it
// exactly, backticks included.
std::string args_error(const char* key, const std::string& message) {
    return std::string("invalid args `") + key + "` for command `build_local_timetable`: " + message;
}

class TimetableCommands : public ::testing::Test {
protected:
    // Must stay declared before the dispatcher: members are initialised in declaration order, and
    // the dispatcher's initialiser uses the states and dialogs of this one.
    testing_support::Env env;
    desktop::Dispatcher dispatcher{desktop::command_table(), env.states, env.dialogs};

    // GoogleTest makes a new fixture for each test, so the program is put in place again every
    // time, before the first command is sent.
    void SetUp() override { env.states.get<native_timetable::TimetableState>()->script.program = kEmptyBoard; }

    // The rejection's text; kBuilt when the call answered a preview message.
    std::string rejection(Json args) {
        // Blocks until the command has settled, so a caller may look at the job slot afterwards
        // without racing the check.
        testing_support::Settled s = testing_support::send(dispatcher, kBuild, std::move(args)).responder->wait();
        if (s.kind == testing_support::Settled::Kind::Bytes) return kBuilt;
        EXPECT_EQ(s.kind, testing_support::Settled::Kind::Rejection);
        // A rejection that is not a string is returned as its JSON text, so a failed comparison
        // shows what came back instead of throwing here.
        return s.value.is_string() ? s.value.get<std::string>() : s.value.dump();
    }
};

// Several cases carry more than one fault, and the answer expected is that of the earliest check.
// The case without a connection also has a bad job id and bad settings, yet must answer for the
// connection.
TEST_F(TimetableCommands, AnswersArgumentsJobIdAndRequestInThatOrder) {
    Json bad_settings = request_json();
    at(bad_settings, "/settings/bang/day") = 3;
    Json big_board = request_json();
    // The value is accepted as a setting on its own; it is the whole board that becomes too large,
    // so the answer is the size limit and not the name of a field.
    at(big_board, "/settings/o/dai") = 56;
    Json fourth_key = request_json();
    fourth_key["extra"] = 1;
    Json no_connection = build_args(bad_settings, "not a uuid");
    no_connection.erase("connection");
    Json no_project = build_args(bad_settings);
    no_project.erase("projectId");

    struct Case {
        const char* what;
        Json args;
        std::string answer;
    };
    const Case cases[] = {
        {"no connection", no_connection, args_error("connection", "missing required key")},
        {"a request with a fourth key", build_args(fourth_key),
         args_error("request", "unknown field `extra`, expected one of `settings`, `machine`, `stickers`")},
        {"a request without settings", build_args(Json{{"machine", "u1"}}),
         args_error("request", "missing field `settings`")},
        {"no project", no_project, args_error("projectId", "missing required key")},
        {"a job id that is no UUID, before the request's check", build_args(bad_settings, "job-1"),
         "Mã tác vụ không hợp lệ."},
        {"settings out of range", build_args(bad_settings), "INVALID_TIMETABLE: settings.bang.day"},
        {"a board over 400 mm", build_args(big_board), "TIMETABLE_EXCEEDS_400_MM"},
        {"the short form with an unknown machine", build_args(Json::array({request_json()["settings"], "x1"})),
         "INVALID_TIMETABLE_MACHINE"},
        {"a request that may be built", build_args(), kBuilt},
        {"a job id of 32 digits", build_args(request_json(), "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d"), kBuilt},
    };
    for (const Case& c : cases) EXPECT_EQ(rejection(c.args), c.answer) << c.what;
}

// A request the job would refuse for its written size is refused before the slot and before any
// copy of it is written: here its stickers (which no placement uses, so their own limit does not
// apply) make it over 8 MiB.
TEST_F(TimetableCommands, ARequestOverItsSizeIsRefusedBeforeTheSlot) {
    auto state = env.states.get<native_timetable::TimetableState>();
    // Occupies the slot first. If the size were checked after the slot, the answer below would be
    // about the running job instead.
    state->slot->lock()->start(common::RunningJob{"another job", nullptr});
    Json triangles = Json::array();
    // 1,500,000 × 6 is 9,000,000 bytes, above the 8,388,608 of 8 MiB even before the rest of the
    // request is counted.
    for (int i = 0; i < 1'500'000; ++i) triangles.push_back(0.125);  // 6 bytes each with its comma: 9 MB
    Json big = request_json();
    big["stickers"] = Json{{"unused", Json::array({Json{{"color", "#ffffff"}, {"triangles", std::move(triangles)}}})}};
    EXPECT_EQ(rejection(build_args(big)), "TIMETABLE_REQUEST_LIMIT");
}

TEST_F(TimetableCommands, ARefusedRequestLeavesTheJobSlotAlone) {
    auto state = env.states.get<native_timetable::TimetableState>();
    ASSERT_TRUE(state);
    state->slot->lock()->start(common::RunningJob{"another job", nullptr});
    Json bad = request_json();
    at(bad, "/settings/buoi/0/soTiet") = 12.5;
    // The check comes before the slot: a running job does not turn the refusal into "busy".
    EXPECT_EQ(rejection(build_args(bad)), "INVALID_TIMETABLE_DIMENSIONS");
    // Taken only after the rejection has settled, because it is held to the end of the test and
    // the command may need the same lock.
    auto slot = state->slot->lock();
    ASSERT_TRUE(slot->has_value());
    EXPECT_EQ((*slot)->job_id, "another job");
}

// ---- timetable-check ----

struct ToolCase {
    const char* what;
    // Written as it stands to the request file, so a case can hold text that no Json value could,
    // such as a repeated key.
    std::string file;
    int status;
    std::string out;
};

TEST(TimetableCheckTool, PrintsTheLayoutOrTheRefusal) {
    testing_support::TempDir dir;
    Json radius = request_json();
    // Two corners of radius 6 need 12 mm, and the short side of the default cell is 11 mm.
    at(radius, "/settings/o/boGoc") = 6;
    const ToolCase cases[] = {
        {"the defaults", request_json().dump(), 0, "{\"H\":210.0,\"W\":252.0}\n252 × 210 mm\n"},
        {"the settings alone", Json::array({request_json()["settings"]}).dump(), 0,
         "{\"H\":210.0,\"W\":252.0}\n252 × 210 mm\n"},
        {"a cell too small for its radius", radius.dump(), 1, "Ô thẻ 31 × 11 mm không chứa được bo góc R6.\n"},
        {"a record of the wrong shape", R"({"machine":"u1"})", 1, "missing field `settings`\n"},
        {"a repeated key", R"({"settings":{},"settings":{}})", 1, "duplicate key \"settings\"\n"},
    };
    for (const ToolCase& c : cases) {
        // The same file is overwritten for each case; the tool has ended by the time the next one
        // is written.
        testing_support::write_file(dir / "request.json", c.file);
        auto result = test_support::run_result({VARNOK_TIMETABLE_CHECK, (dir / "request.json").string()});
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
    }
    // Status 2 means there was no request to judge, either because the file is absent or because
    // no path was given; a request that was read and refused gives 1.
    EXPECT_EQ(test_support::run_result({VARNOK_TIMETABLE_CHECK, (dir / "absent.json").string()}).status, 2);
    EXPECT_EQ(test_support::run_result({VARNOK_TIMETABLE_CHECK}).status, 2);
}

}  // namespace
