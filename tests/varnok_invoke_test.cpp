// The headless runner as later tests use it: through a shell, with its own data directory.
#include "support/invoke.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::RunResult;

// Gives the tests one short call that names the data directory each time, so runs share data only
// when they are given the same one.
Outcome invoke(const fs::path& data_home, const std::vector<std::string>& args) {
    return test_support::invoke_runner(data_home, args);
}

class VarnokInvoke : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so different tests running at the same time do not
        // share data.
        home = fs::temp_directory_path() /
               ("varnok-invoke-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left. The directory is not created here;
        // write makes it when a test needs a file.
        fs::remove_all(home);
    }
    void TearDown() override { fs::remove_all(home); }
    fs::path write(const std::string& name, const std::string& text) {
        fs::create_directories(home);
        // Binary mode keeps each byte as given. The stream is a temporary that closes at the end
        // of the statement, so the file is complete before the runner opens it.
        std::ofstream(home / name, std::ios::binary) << text;
        return home / name;
    }
    fs::path home;
};

}  // namespace

TEST_F(VarnokInvoke, AnswersThroughTheRealTableAndGate) {
    // Status 0 goes with a result and 1 with a rejection; both are printed to out as one line of
    // JSON, which is why a rejection that is a plain text appears in quotes.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // The rows also fix which refusal wins. An unknown command from window "main1" gets the window
    // message and not "not found", so the window is judged before the command is looked up. "Main"
    // and "main1" show that the label must match exactly. The plugin rows keep three answers
    // apart: not allowed, not existing, and not available without the shell.
    const Case cases[] = {
        {{"local_timetable_available"}, 0, "true\n"},
        {{"local_timetable_available", R"({"any":[1,2]})"}, 0, "true\n"},
        {{"plugin:app|version"}, 0, "\"0.1.3\"\n"},
        {{"load_design", R"({"kind":"maker","id":"x"})"}, 1,
         "{\"code\":\"INVALID_DESIGN\",\"message\":\"Mã thiết kế không hợp lệ.\"}\n"},
        {{"list_designs"}, 0, "[]\n"},
        {{"cancel_local_maker", R"({"jobId":"a"})"}, 0, "null\n"},
        {{"load_designs"}, 1, "\"Command load_designs not found\"\n"},
        {{"load_design", "--label", "Main"}, 1, "\"Cửa sổ ngoài không được truy cập dữ liệu thiết kế.\"\n"},
        {{"no_such_command", "--label", "main1"}, 1, "\"Cửa sổ ngoài không được truy cập dữ liệu thiết kế.\"\n"},
        {{"load_design", "--origin", "https://evil.example"}, 1, "\"load_design not allowed on this window or origin\"\n"},
        {{"plugin:process|exit"}, 1, "\"plugin:process|exit not allowed on this window or origin\"\n"},
        {{"plugin:tray|new"}, 1, "\"plugin:tray|new does not exist\"\n"},
        {{"plugin:process|restart"}, 1, "\"plugin:process|restart is not available without the desktop shell\"\n"},
    };
    for (const Case& c : cases) {
        Outcome run = invoke(home, c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out, c.out) << c.args[0];
    }
    EXPECT_TRUE(fs::is_directory(home / "vn.korvane.studio"));  // the data root, as start-up creates it
}

TEST_F(VarnokInvoke, ArgumentsFromFilesAndRawBodies) {
    fs::path args = write("args.json", R"({"kind":"text","id":"b"})");
    // The length is given because the body begins with a NUL, where a plain literal would end.
    fs::path body = write("body.bin", std::string("\x00\x01\x02", 3));
    // A leading "@" makes the runner read the arguments from the named file.
    EXPECT_EQ(invoke(home, {"local_timetable_available", "@" + args.string()}).out, "true\n");
    Outcome raw = invoke(home, {"local_timetable_available", "--body", body.string(), "--header", "X-Resource-Hash: ab"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.out, "true\n");
}

// One process, one step a line: each answer names its call's number among the call steps and its
// tag, and arguments read from a file that do not parse are answered as the bridge answers them.
TEST_F(VarnokInvoke, StepsAnswerEachCallWithItsNumberAndTag) {
    const fs::path malformed = write("malformed.json", R"({"kind":"maker","id":)");
    const fs::path args = write("args.json", R"({"any":[1,2]})");
    // The same bad arguments are first sent as a single command, to learn the rejection that the
    // step below must repeat.
    const Outcome alone = invoke(home, {"load_design", "@" + malformed.string()});
    ASSERT_EQ(alone.status, 1) << alone.out;
    // The blank line and the settle step take no number, so the four calls are 0 to 3. The file
    // with bad arguments belongs to call 1, and the calls after it must still run.
    const fs::path steps = write("steps.jsonl", R"({"call":"local_timetable_available","tag":"t"})" "\n\n"
                                                R"({"settle":true})" "\n"
                                                R"({"call":"load_design","argsFile":")" + malformed.string() + "\"}\n" +
                                                R"({"call":"local_timetable_available","argsFile":")" + args.string() +
                                                R"(","tag":{"n":2}})" "\n"
                                                R"({"call":"plugin:app|version","detach":true})" "\n");
    const Outcome run = invoke(home, {"--steps", steps.string()});
    // A rejected step does not change the exit status, unlike a rejected single command, which
    // ends with 1.
    EXPECT_EQ(run.status, 0);
    // The expected rejection is the single command's output without its final newline. A tag comes
    // back as it was given, text or object, and is left out where the step had none. The detached
    // call is answered as well.
    EXPECT_EQ(run.out, R"({"step":0,"tag":"t","json":true})" "\n"
                       R"({"step":1,"rejection":)" + alone.out.substr(0, alone.out.size() - 1) + "}\n" +
                       R"({"step":2,"tag":{"n":2},"json":true})" "\n"
                       R"({"step":3,"json":"0.1.3"})" "\n");
}

TEST_F(VarnokInvoke, UsageErrors) {
    fs::path body = write("body.bin", "x");
    // A valid steps file, so that the row which adds a command before it fails for that mixture
    // alone.
    fs::path steps = write("steps.jsonl", R"({"call":"local_timetable_available"})" "\n");
    fs::path not_a_step = write("not-a-step.jsonl", "local_timetable_available\n");
    fs::path no_call = write("no-call.jsonl", R"({"args":{}})" "\n");
    fs::path both = write("both.jsonl", R"({"call":"local_timetable_available","args":{},"argsFile":"x"})" "\n");
    // Wrong usage ends with 2, which keeps it apart from a command that ran and was rejected with
    // 1. The rows cover no command at all, arguments given twice or together with a body, an
    // unknown option, a header without a colon, files that do not exist, and steps that are
    // malformed.
    const std::vector<std::string> cases[] = {
        {},
        {"load_design", "{}", "--body", body.string()},
        {"load_design", "--unknown"},
        {"load_design", "--header", "no-colon"},
        {"load_design", "--body", (home / "missing.bin").string()},
        {"load_design", "{}", "{}"},
        {"load_design", "--steps", steps.string()},
        {"--steps", (home / "missing.jsonl").string()},
        {"--steps", not_a_step.string()},
        {"--steps", no_call.string()},
        {"--steps", both.string()},
    };
    // The first row is empty, and calling back() on an empty vector is undefined, hence the test
    // before it.
    for (const auto& args : cases) EXPECT_EQ(invoke(home, args).status, 2) << (args.empty() ? "" : args.back());
}

TEST_F(VarnokInvoke, SavesAProjectWhereTheDialogScriptSays) {
    const std::string project =
        R"({"schemaVersion":1,"id":"3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b","revision":2,"name":"Móc",)"
        R"("updatedAt":"2024-05-01T08:30:00Z","unit":"mm","product":"text-keychain","parameters":{"text":"A",)"
        R"("fontId":"be-vietnam-pro-bold","widthMm":50,"baseThicknessMm":3,"textHeightMm":1,)"
        R"("baseColor":"#ffffff","textColor":"#000000"}})";
    fs::path target = home / "Móc.kvrproj";
    // The script holds the path with which the save dialog is answered. Writing it also creates
    // home, the directory the project is saved into.
    fs::path script = write("dialogs.txt", target.string() + "\n");
    // Although saveAs is false, the path in the answer below is the one from the script.
    Outcome saved = invoke(home, {"save_project", R"({"project":)" + project + R"(,"saveAs":false})", "--dialog-script",
                                  script.string()});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.out, R"({"projectId":"3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b","revision":2,"path":")" +
                             target.string() + "\"}\n");
    EXPECT_TRUE(fs::is_regular_file(target));
    // Without a script every dialog is cancelled.
    EXPECT_EQ(invoke(home, {"save_project", R"({"project":)" + project + R"(,"saveAs":true})"}).out, "null\n");
    // A separate process with the same data directory, so the project it lists must have been kept
    // on disk by the runs before it. It comes back with its keys in alphabetical order, not in the
    // order they were sent.
    Outcome recovered = invoke(home, {"recover_projects"});
    EXPECT_EQ(recovered.status, 0);
    EXPECT_EQ(recovered.out,
              R"([{"id":"3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b","name":"Móc","parameters":{"baseColor":"#ffffff",)"
              R"("baseThicknessMm":3,"fontId":"be-vietnam-pro-bold","text":"A","textColor":"#000000","textHeightMm":1,)"
              R"("widthMm":50},"product":"text-keychain","revision":2,"schemaVersion":1,"unit":"mm",)"
              R"("updatedAt":"2024-05-01T08:30:00Z"}])" "\n");
}
