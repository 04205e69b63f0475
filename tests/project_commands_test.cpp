// The five project commands through the real command table, with scripted dialogs: the files
// and receipts of saves with and without a dialog, opening and accepting, checkpoints, recovery
// and the poisoned-lock answers.
#include "desktop/dispatcher.hpp"
#include "desktop/native_state.hpp"
#include "desktop/startup.hpp"
#include "storage/project_file.hpp"
#include "support/project_fixtures.hpp"
#include "support/recording_responder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::kProjectId;
using testing_support::names_in;
using testing_support::project;
using testing_support::read_file;
using testing_support::Settled;
using testing_support::TempDir;
using testing_support::write_file;

// The dialogs record this filter text at the end of each request, so the expected asked() lines
// end with it.
const std::string kFilter = "Dự án Varnok (*.kvrproj)";

// std::get throws if project_text answers with an error, so a refused fixture stops the test
// instead of being compared as text.
std::string file_text(const common::Json& p) { return std::get<std::string>(storage::project_text(p)); }

// Each test gets its own data root, user folder and command states. A command goes from call()
// through the dispatcher to the states and dialogs, and its settled answer is compared as one
// string.
class ProjectCommands : public ::testing::Test {
protected:
    // The member initialisers run first, so the dispatcher already exists when the states are
    // registered; no command may be sent before this has run.
    ProjectCommands() { desktop::register_states(states, root.path()); }

    // The dialogs answer from `script`, one line per dialog.
    void script(const std::string& lines) {
        // The dialogs are replaced first because the new dispatcher is built on them. A new object
        // also starts with an empty asked() list, so call script() before the commands whose
        // dialogs are to be counted.
        dialogs = std::make_unique<desktop::ScriptedDialogs>(lines);
        dispatcher = std::make_unique<desktop::Dispatcher>(desktop::command_table(), states, *dialogs);
    }

    // Sends one command and blocks until it settles, so commands in a test run strictly one after
    // another. The responder is held here as well, since the call that carries it is moved into
    // the dispatcher.
    Settled call(const std::string& name, common::Json args = common::Json::object()) {
        desktop::CommandCall c;
        c.webview_label = "main";
        c.name = name;
        c.args = std::move(args);
        auto responder = std::make_shared<testing_support::RecordingResponder>();
        c.responder = responder;
        EXPECT_TRUE(dispatcher->handle(std::move(c))) << name;
        return responder->wait();
    }
    Settled save(const common::Json& p, bool save_as) { return call("save_project", {{"project", p}, {"saveAs", save_as}}); }

    // Folds both outcomes into one string: a resolved null reads "null", while a rejection gets
    // the prefix "rejected ".
    static std::string answer(const Settled& s) {
        return (s.kind == Settled::Kind::Rejection ? "rejected " : "") + common::dump_compact(s.value);
    }
    // The path is pasted in without JSON escaping, so it must hold no quote or backslash.
    std::string receipt(std::uint64_t revision, const std::filesystem::path& path) const {
        return R"({"projectId":")" + kProjectId + R"(","revision":)" + std::to_string(revision) + R"(,"path":")" +
               path.string() + R"("})";
    }
    // The journal keeps one file per project and revision, so revision 3 ends in "-3.kvrproj" and
    // later saves leave it in place.
    std::filesystem::path journal_file(std::uint64_t revision) const {
        return root / "journal" / (kProjectId + "-" + std::to_string(revision) + ".kvrproj");
    }
    // Reaches the same state object the commands use, which lets a test poison its locks or read
    // the associations.
    desktop::NativeState& native() { return *states.get<desktop::NativeState>(); }

    TempDir root;  // the data root
    TempDir home;  // where the user keeps files
    // Declared before the dispatcher that is built on it, so it is destroyed after it.
    desktop::StateRegistry states;
    // With an empty script a dialog is still recorded but answers as cancelled; the test of the
    // proposed name relies on this.
    std::unique_ptr<desktop::ScriptedDialogs> dialogs = std::make_unique<desktop::ScriptedDialogs>("");
    std::unique_ptr<desktop::Dispatcher> dispatcher =
        std::make_unique<desktop::Dispatcher>(desktop::command_table(), states, *dialogs);
};

TEST_F(ProjectCommands, SaveAgainWithoutDialogSaveAsAndCancel) {
    const auto first = home / "first.kvrproj", second = home / "second";  // the user may drop the extension
    // One line for each dialog expected below: the first save, the save-as of revision 5 and the
    // cancelled save-as of revision 7.
    script(first.string() + "\n" + second.string() + "\ncancel\n");

    EXPECT_EQ(answer(save(project(kProjectId, 3), false)), receipt(3, first));
    EXPECT_EQ(read_file(first), file_text(project(kProjectId, 3)));
    EXPECT_EQ(dialogs->asked(), std::vector<std::string>{"save Móc khóa tên.kvrproj " + kFilter});

    EXPECT_EQ(answer(save(project(kProjectId, 4), false)), receipt(4, first));  // no dialog the second time
    EXPECT_EQ(read_file(first), file_text(project(kProjectId, 4)));
    EXPECT_EQ(dialogs->asked().size(), 1u);

    // No extension is added to the chosen path: the receipt and the file on disk both use "second"
    // as it was given.
    EXPECT_EQ(answer(save(project(kProjectId, 5), true)), receipt(5, second));
    EXPECT_EQ(answer(save(project(kProjectId, 6), false)), receipt(6, second));  // the later path is the saved one
    EXPECT_EQ(read_file(second), file_text(project(kProjectId, 6)));
    // Still revision 4, because the save-as moved the project's association and revision 6 went to
    // the second file alone.
    EXPECT_EQ(read_file(first), file_text(project(kProjectId, 4)));

    EXPECT_EQ(answer(save(project(kProjectId, 7), true)), "null");  // cancelled: nothing written
    EXPECT_EQ(dialogs->asked().size(), 3u);
    // The journal entry is written after the dialog has given a path, so a cancelled save leaves
    // no revision 7 behind.
    EXPECT_FALSE(std::filesystem::exists(journal_file(7)));
    EXPECT_EQ(read_file(second), file_text(project(kProjectId, 6)));
    EXPECT_EQ(names_in(root / "journal").size(), 4u);  // revisions 3 to 6, each also in the journal
}

TEST_F(ProjectCommands, CancelledFirstSaveWritesNothing) {
    script("cancel\n");
    EXPECT_EQ(answer(save(project(), false)), "null");
    // Not even the journal folder exists yet: it is created after the dialog, not when the states
    // are registered.
    EXPECT_EQ(names_in(root.path()), std::vector<std::string>{});
    EXPECT_EQ(names_in(home.path()), std::vector<std::string>{});
}

TEST_F(ProjectCommands, SaveRefusesAnInvalidProjectBeforeAnyDialog) {
    common::Json p = project();
    p["revision"] = -1;
    EXPECT_EQ(answer(save(p, true)), R"(rejected {"code":"INVALID_PROJECT","message":"Revision không hợp lệ."})");
    // A missing argument is rejected with a plain string, not with the code and message object
    // that project errors use.
    EXPECT_EQ(answer(call("save_project", {{"project", project()}})),
              R"(rejected "invalid args `saveAs` for command `save_project`: missing required key")");
    EXPECT_EQ(dialogs->asked(), std::vector<std::string>{});
}

TEST_F(ProjectCommands, SaveProposesTheNameWithoutTheCharactersFilesRefuse) {
    common::Json p = project();
    // Nine characters are refused between the two words, and each becomes one underscore; the
    // spaces at both ends are trimmed.
    p["name"] = R"( Tên/\*:?"<>|mới )";
    EXPECT_EQ(answer(save(p, false)), "null");
    EXPECT_EQ(dialogs->asked(), std::vector<std::string>{"save Tên_________mới.kvrproj " + kFilter});
}

TEST_F(ProjectCommands, FailedWriteOfTheUserFileKeepsTheJournalRevision) {
    // The parent folder does not exist, so the journal write succeeds and the write to the chosen
    // path then fails.
    script((home / "missing-folder" / "a.kvrproj").string());
    Settled saved = save(project(), false);
    ASSERT_EQ(saved.kind, Settled::Kind::Rejection);
    EXPECT_EQ(saved.value["code"], "WRITE_FAILED");
    EXPECT_TRUE(std::filesystem::exists(journal_file(3)));
    // The path is associated after a successful write, so a failed one is not remembered as the
    // project's file.
    EXPECT_EQ(native().associations.lock()->path(kProjectId), std::nullopt);
}

TEST_F(ProjectCommands, OpenThenAcceptWhatWasRead) {
    // The file writes 50.0; the page, which has no integer type, sends it back as 50.
    common::Json in_file = project();
    in_file["parameters"]["widthMm"] = 50.0;
    in_file["extra"] = "dropped";
    const auto file = home / "opened.kvrproj";
    write_file(file, common::dump_compact(in_file));
    write_file(home / "bad.kvrproj", "{");
    // Three dialogs in turn: a cancelled one, a file with broken JSON and the good file.
    script("cancel\n" + (home / "bad.kvrproj").string() + "\n" + file.string() + "\n");

    EXPECT_EQ(answer(call("open_project")), "null");
    EXPECT_EQ(answer(call("open_project")),
              R"(rejected {"code":"INVALID_PROJECT","message":"Không đọc được JSON dự án."})");
    Settled opened = call("open_project");
    // Reading drops the unknown key but keeps 50.0 as written, so the answer equals the file's
    // content without "extra".
    in_file.erase("extra");
    EXPECT_EQ(answer(opened), common::dump_compact(in_file));
    EXPECT_EQ(dialogs->asked(), std::vector<std::string>(3, "open " + kFilter));

    common::Json edited = project();
    edited["name"] = "Tên khác";
    // The project sent back is compared with the one that was read, and a changed name is enough
    // to refuse it. The refusal keeps the pending file, while the successful accept below uses it
    // up, so a second accept finds none.
    EXPECT_EQ(answer(call("accept_open_project", {{"project", edited}})),
              R"(rejected {"code":"INVALID_PROJECT","message":"Dự án đang mở đã thay đổi."})");
    EXPECT_EQ(answer(call("accept_open_project", {{"project", project()}})), "null");  // still pending until now
    EXPECT_EQ(answer(call("accept_open_project", {{"project", project()}})),
              R"(rejected {"code":"READ_FAILED","message":"Không có file đang chờ mở."})");

    // Accepted: the opened file is the project's file, saved to without a dialog.
    EXPECT_EQ(answer(save(project(kProjectId, 4), false)), receipt(4, file));
    EXPECT_EQ(dialogs->asked().size(), 3u);
    EXPECT_EQ(read_file(file), file_text(project(kProjectId, 4)));
}

TEST_F(ProjectCommands, AnOpenedFileNeverAcceptedIsNotSavedTo) {
    const auto file = home / "opened.kvrproj", chosen = home / "chosen.kvrproj";
    write_file(file, file_text(project()));
    script(file.string() + "\n" + chosen.string() + "\n");
    // Opening alone leaves the file pending without associating it, so the save that follows asks
    // for a path and the opened file keeps its text.
    ASSERT_EQ(call("open_project").kind, Settled::Kind::Json);
    EXPECT_EQ(answer(save(project(kProjectId, 4), false)), receipt(4, chosen));
    EXPECT_EQ(read_file(file), file_text(project()));
    // The answer names the missing id rather than a changed project, so validation runs before the
    // comparison with the pending file.
    EXPECT_EQ(answer(call("accept_open_project", {{"project", {{"schemaVersion", 1}}}})),
              R"(rejected {"code":"INVALID_PROJECT","message":"Mã dự án không hợp lệ."})");
}

TEST_F(ProjectCommands, CheckpointAndRecover) {
    EXPECT_EQ(answer(call("recover_projects")), "[]");  // a fresh data root gains its journal folder
    EXPECT_TRUE(std::filesystem::is_directory(root / "journal"));

    EXPECT_EQ(answer(call("checkpoint_project", {{"project", project(kProjectId, 3)}})), "null");
    EXPECT_EQ(answer(call("checkpoint_project", {{"project", project(kProjectId, 4)}})), "null");
    // A null project has no schema version, and that is the first thing refused.
    EXPECT_EQ(answer(call("checkpoint_project", {{"project", nullptr}})),
              R"(rejected {"code":"UNSUPPORTED_SCHEMA","message":"Phiên bản dự án chưa được hỗ trợ."})");
    EXPECT_EQ(read_file(journal_file(4)), file_text(project(kProjectId, 4)));
    // The journal holds revisions 3 and 4 of the same project, and recovery returns just the newer
    // one.
    EXPECT_EQ(answer(call("recover_projects")), "[" + common::dump_compact(project(kProjectId, 4)) + "]");

    std::filesystem::remove_all(root / "journal");
    // With a plain file in its place the journal folder cannot be created, so even recovery
    // answers with a write error.
    write_file(root / "journal", "a file where the folder should be");
    EXPECT_EQ(call("recover_projects").value["code"], "WRITE_FAILED");
}

TEST_F(ProjectCommands, PoisonedLocksAnswerTheFixedSentence) {
    const std::string unavailable = R"(rejected {"code":"WRITE_FAILED","message":"Không truy cập được trạng thái dự án."})";
    const auto file = home / "a.kvrproj";
    script(file.string() + "\n");

    // Checkpoints and saves both take this lock, and a poisoned one stops them before the user's
    // file is written.
    native().write_lock.lock().poison();
    EXPECT_EQ(answer(call("checkpoint_project", {{"project", project()}})), unavailable);
    EXPECT_EQ(answer(save(project(), true)), unavailable);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(answer(call("recover_projects")), "[]");  // recovery takes no lock

    // Both locks are poisoned from here on, so either may stop the save below; the next test
    // poisons the associations alone.
    native().associations.lock().poison();
    EXPECT_EQ(answer(call("accept_open_project", {{"project", project()}})), unavailable);
    EXPECT_EQ(answer(save(project(), false)), unavailable);
}

TEST_F(ProjectCommands, PoisonedAssociationsAfterTheWriteStillAnswerTheFailure) {
    const auto file = home / "a.kvrproj";
    script(file.string() + "\n");
    native().associations.lock().poison();
    // Save-as takes its path from the dialog, so the poisoned associations are first met when the
    // new path is to be recorded, after the write.
    EXPECT_EQ(answer(save(project(), true)),
              R"(rejected {"code":"WRITE_FAILED","message":"Không truy cập được trạng thái dự án."})");
    EXPECT_EQ(read_file(file), file_text(project()));  // written before the associations were reached
}

}  // namespace
