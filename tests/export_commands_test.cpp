// The export commands through the real command table, as the page calls them: the save
// commands with their dialog and crash-safe write, and the STL export answering raw bytes.
#include "common/base64.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/native_state.hpp"
#include "desktop/startup.hpp"
#include "local_geometry/stl.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/recording_responder.hpp"
#include "support/stl_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using desktop::CallArgs;
using desktop::RawBody;
using testing_support::Settled;
using Headers = std::map<std::string, std::string>;

// The name travels in Base64 because the command refuses header bytes beyond ASCII, which
// Vietnamese names contain; "a.stl" becomes "YS5zdGw=".
Headers named(const std::string& name) { return {{"x-artifact-name", common::base64_encode(name)}}; }

// The rejection of a save command that fails in its own checks or in writing: an object with code
// and message. Bad arguments and the STL export reject with a bare string instead, for which the
// tests use text().
std::string record(const std::string& code, const std::string& message) {
    return common::dump_compact(storage::StoreError{code, message}.to_json());
}
// Arguments as the bridge hands them over: parsed from the page's JSON text.
common::Json json(const std::string& source) { return *common::parse_json_strict(source).value; }

// The message as a quoted and escaped JSON string. It also serves for successful saves, whose
// answer is the chosen path as a string.
std::string text(const std::string& message) { return common::dump_compact(common::OrderedJson(message)); }

// A dialog layer that fails instead of answering, as a broken platform dialog would.
class BrokenDialogs : public desktop::DialogProvider {
public:
    std::optional<fs::path> pick_open(const desktop::FileFilter&) override { throw std::runtime_error("no dialog"); }
    // The text thrown here is the very message that the page must receive, as
    // ADialogThatFailsIsAWriteFailure checks.
    std::optional<fs::path> pick_save(const std::string&, const desktop::FileFilter&) override {
        throw std::runtime_error("the save dialog could not be shown");
    }
};

// Runs calls through the real command table with states that last for one test. GoogleTest builds
// a new fixture for each test, so a poisoned lock affects later calls of the same test but no
// other test.
class ExportCommands : public ::testing::Test {
protected:
    ExportCommands() {
        fs::create_directories(out);
        // The app's own data goes beside the out folder and not into it, so that listing out shows
        // nothing but what the exports left there.
        desktop::register_states(states, root.path() / "data");
    }

    // Sends one call; the dialogs answer from `script` (one line per dialog, a path or "cancel").
    Settled call(const std::string& name, CallArgs args, Headers headers = {}, const std::string& script = "") {
        // A new set of dialogs for each call, so asked() reports the last call alone and unused
        // script lines do not carry over.
        dialogs = std::make_unique<desktop::ScriptedDialogs>(script);
        return call_with(*dialogs, name, std::move(args), std::move(headers));
    }
    // The common path of all calls, taking the dialog layer from outside so that a failing one can
    // be put in. The dispatcher is local, and waiting for the answer before returning keeps it and
    // the provider alive until the command has settled.
    Settled call_with(desktop::DialogProvider& provider, const std::string& name, CallArgs args, Headers headers) {
        desktop::Dispatcher dispatcher(desktop::command_table(), states, provider);
        desktop::CommandCall c;
        c.webview_label = "main";
        c.name = name;
        c.args = std::move(args);
        c.headers = std::move(headers);
        // Held here as well as in the call, because the call is moved into the dispatcher and the
        // answer is read from this pointer afterwards.
        auto responder = std::make_shared<testing_support::RecordingResponder>();
        c.responder = responder;
        EXPECT_TRUE(dispatcher.handle(std::move(c))) << name;
        return responder->wait();
    }
    // One line per dialog opened, made of the kind, the suggested name and the file filter.
    // Without an earlier call() there are no dialogs and the list is empty.
    std::vector<std::string> asked() const { return dialogs ? dialogs->asked() : std::vector<std::string>{}; }
    // Makes each later save that reaches the write lock answer WRITE_FAILED, which shows whether a
    // command got as far as taking the lock.
    void poison_write_lock() { states.get<desktop::NativeState>()->write_lock.lock().poison(); }

    // Must stay declared before out, since members are initialised in the order of declaration and
    // out is built from root.
    testing_support::TempDir root;
    const fs::path out = root / "out";
    desktop::StateRegistry states;
    std::unique_ptr<desktop::ScriptedDialogs> dialogs;
};

// Raw bytes are shown by size only, so a failed comparison does not print megabytes. The form in
// parentheses is not JSON, so it can never equal an expected answer made by record() or text().
std::string answer_text(const Settled& s) {
    if (s.kind == Settled::Kind::Bytes) return "(" + std::to_string(s.bytes.size()) + " bytes)";
    return common::dump_compact(s.value);
}

// Each row is a request that must be refused with exactly the given answer, before a dialog opens
// or a file appears. Rows with several faults fix the order of the checks: a missing header is
// reported even when the body is wrong too.
TEST_F(ExportCommands, LimitsAndMessagesOfTheSaveAndStlCommands) {
    const std::string bytes = "solid";
    // The first triangle of a box: three corners of three doubles, 9 * 8 = 72 bytes.
    const std::string triangle = testing_support::box_mesh({0, 0, 0}, {1, 1, 1}).substr(0, 72);
    std::string nan_mesh = triangle;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Offset 64 is the last of the nine doubles, so a check that stopped before the final
    // coordinate would miss it.
    std::memcpy(nan_mesh.data() + 64, &nan, 8);
    // 1536 bytes make exactly 1536 / 3 * 4 = 2048 Base64 characters without padding. The content
    // is valid Base64 but no UTF-8, so the answer tells which check was reached: the UTF-8 message
    // means that the length was accepted, and one more character brings back the missing-name
    // message.
    const std::string not_utf8_2048 = common::base64_encode(std::string(1536, '\xff'));
    ASSERT_EQ(not_utf8_2048.size(), 2048u);
    const common::Json byte_array = json("[1,2,3]");
    struct Case {
        const char* what;
        std::string command;
        // Either raw bytes or a JSON object. The raw sizes sit one step over their limits:
        // 104,857,601 is 100 * 1024 * 1024 + 1 bytes, and 72,000,072 is 1,000,001 triangles of 72
        // bytes.
        CallArgs args;
        // In "YS5zdGx=" the final x stands for the bits 110001, of which only the first four
        // belong to the data. The two left over are 01 instead of 00, so the strict decoder
        // refuses it, while "YS5zdGw=" ends in 110000 and passes.
        Headers headers;
        std::string answer;
    } cases[] = {
        // save_artifact_binary: the header, in the order it is checked
        {"no name header", "save_artifact_binary", RawBody{bytes}, {}, record("INVALID_INPUT", "Thiếu tên file xuất.")},
        {"a byte beyond ASCII in the header", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", "Zg==\xc3\xa9"}},
         record("INVALID_INPUT", "Thiếu tên file xuất.")},
        {"a control character in the header", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", "Zg==\x01"}},
         record("INVALID_INPUT", "Thiếu tên file xuất.")},
        {"DEL in the header", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", "Zg==\x7f"}},
         record("INVALID_INPUT", "Thiếu tên file xuất.")},
        {"a header of 2049 bytes", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", not_utf8_2048 + "A"}},
         record("INVALID_INPUT", "Thiếu tên file xuất.")},
        {"a header of 2048 bytes passes to the next checks", "save_artifact_binary", RawBody{bytes},
         {{"x-artifact-name", not_utf8_2048}}, record("INVALID_INPUT", "Tên file xuất không phải UTF-8.")},
        {"a TAB passes the first check, not the Base64 one", "save_artifact_binary", RawBody{bytes},
         {{"x-artifact-name", "\tYS5zdGw="}}, record("INVALID_INPUT", "Tên file xuất không hợp lệ.")},
        {"Base64 without its padding", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", "YS5zdGw"}},
         record("INVALID_INPUT", "Tên file xuất không hợp lệ.")},
        {"Base64 with leftover bits", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", "YS5zdGx="}},
         record("INVALID_INPUT", "Tên file xuất không hợp lệ.")},
        {"a name that is not UTF-8", "save_artifact_binary", RawBody{bytes}, named("\xff.stl"),
         record("INVALID_INPUT", "Tên file xuất không phải UTF-8.")},
        {"a bad header is answered before a JSON body", "save_artifact_binary", common::Json::object(), {},
         record("INVALID_INPUT", "Thiếu tên file xuất.")},
        {"a JSON body", "save_artifact_binary", common::Json{{"bytes", byte_array}}, named("a.stl"),
         record("INVALID_INPUT", "File xuất phải là dữ liệu binary trong giới hạn.")},
        {"an empty body", "save_artifact_binary", RawBody{""}, named("a.stl"),
         record("INVALID_INPUT", "File xuất phải là dữ liệu binary trong giới hạn.")},
        {"a body one byte over 100 MiB", "save_artifact_binary", RawBody{std::string(104'857'601, 'x')}, named("a.stl"),
         record("INVALID_INPUT", "File xuất phải là dữ liệu binary trong giới hạn.")},
        // the export-name rules, for both save commands
        {"an empty header value is an empty name", "save_artifact_binary", RawBody{bytes}, {{"x-artifact-name", ""}},
         record("INVALID_INPUT", "Tên file xuất không hợp lệ.")},
        {"a name with a slash", "save_artifact_binary", RawBody{bytes}, named("a/b.stl"),
         record("INVALID_INPUT", "Tên file xuất không hợp lệ.")},
        {"an unlisted extension", "save_artifact_binary", RawBody{bytes}, named("a.gcode"),
         record("INVALID_INPUT", "Định dạng file không được hỗ trợ.")},
        {"a name of 181 bytes", "save_artifact", common::Json{{"name", std::string(177, 'a') + ".stl"}, {"bytes", byte_array}},
         {}, record("INVALID_INPUT", "Tên file xuất không hợp lệ.")},
        {"a name ending in a dot", "save_artifact", common::Json{{"name", "a."}, {"bytes", byte_array}}, {},
         record("INVALID_INPUT", "Định dạng file không được hỗ trợ.")},
        // save_artifact: its arguments and the size rule
        {"no bytes", "save_artifact", common::Json{{"name", "a.stl"}, {"bytes", common::Json::array()}}, {},
         record("INVALID_INPUT", "File xuất vượt giới hạn hoặc trống.")},
        {"a missing name", "save_artifact", common::Json{{"bytes", byte_array}}, {},
         text("invalid args `name` for command `save_artifact`: missing required key")},
        {"a value that is no byte", "save_artifact", common::Json{{"name", "a.stl"}, {"bytes", json("[1,256]")}}, {},
         text("invalid args `bytes` for command `save_artifact`: invalid value at index 1: integer out of range, "
              "expected a byte (an integer from 0 to 255)")},
        {"raw bytes instead of arguments", "save_artifact", RawBody{bytes}, named("a.stl"),
         text("invalid args `name` for command `save_artifact`: the arguments are raw bytes, not a JSON object")},
        // export_local_stl
        {"a JSON mesh", "export_local_stl", common::Json{{"triangles", byte_array}}, {},
         text("Mesh phải là dữ liệu binary trong giới hạn.")},
        {"an empty mesh", "export_local_stl", RawBody{""}, {}, text("Mesh phải là dữ liệu binary trong giới hạn.")},
        {"a mesh one triangle over the limit", "export_local_stl", RawBody{std::string(72'000'072, '\0')}, {},
         text("Mesh phải là dữ liệu binary trong giới hạn.")},
        {"73 bytes pass the command and not the writer", "export_local_stl", RawBody{triangle + "x"}, {},
         text("Mesh STL trống, không hợp lệ hoặc vượt một triệu tam giác.")},
        {"a NaN corner", "export_local_stl", RawBody{nan_mesh}, {}, text("Mesh có tọa độ không hợp lệ.")},
    };
    // Not const, because the arguments are moved out of the row, which spares a second copy of
    // bodies of up to 100 MiB.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script names a usable target on purpose: a request accepted by mistake would open
        // the dialog and write this file, and the two checks at the end of the loop would see it.
        Settled s = call(c.command, std::move(c.args), c.headers, (out / "saved.stl").string());
        EXPECT_EQ(s.kind, Settled::Kind::Rejection);
        EXPECT_EQ(answer_text(s), c.answer);
        EXPECT_TRUE(asked().empty()) << "a refused request opened a dialog";
        EXPECT_TRUE(testing_support::names_in(out).empty()) << "a refused request wrote a file";
    }
}

TEST_F(ExportCommands, SavesWhereTheUserChoosesUnderAVietnameseName) {
    const fs::path target = out / "chọn.stl";
    // The old content is longer than the new, so writing over it in place without cutting it off
    // would leave a tail behind.
    testing_support::write_file(target, "old content, longer than the new one");
    // The length is given because the data starts with a zero byte, at which a plain string
    // literal would end.
    const std::string bytes("\x00\x01stl\xff", 6);
    // The suggested name and the chosen file differ, so the answer and the written file show that
    // the user's choice wins.
    Settled s = call("save_artifact_binary", RawBody{bytes}, named("Móc khóa.stl"), target.string());
    ASSERT_EQ(s.kind, Settled::Kind::Json) << answer_text(s);
    EXPECT_EQ(s.value, target.string());
    EXPECT_EQ(asked(), std::vector<std::string>{"save Móc khóa.stl File Varnok (*.stl)"});
    EXPECT_EQ(testing_support::read_file(target), bytes);
    EXPECT_EQ(testing_support::names_in(out), std::vector<std::string>{"chọn.stl"});  // no temporary file left
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the saved file can be read and
    // written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The filter repeats the extension with its capitals, so "3MF" is accepted and offered as *.3MF,
// not turned into lower case.
TEST_F(ExportCommands, BothSaveCommandsOfferTheExtensionAsWritten) {
    const fs::path target = out / "any name.bin";  // the user may pick another name and extension
    Settled binary = call("save_artifact_binary", RawBody{"3mf"}, named("Bảng.3MF"), target.string());
    EXPECT_EQ(answer_text(binary), text(target.string()));
    EXPECT_EQ(asked(), std::vector<std::string>{"save Bảng.3MF File Varnok (*.3MF)"});

    // A name that starts with two dots is still allowed, since it has no slash and ends in a
    // listed extension.
    Settled from_json = call("save_artifact", common::Json{{"name", "..stl"}, {"bytes", json("[0,255,7]")}}, {}, target.string());
    EXPECT_EQ(answer_text(from_json), text(target.string()));
    EXPECT_EQ(asked(), std::vector<std::string>{"save ..stl File Varnok (*.stl)"});
    // The three numbers of the JSON array arrive as three raw bytes, replacing what the first save
    // had put into the same file.
    EXPECT_EQ(testing_support::read_file(target), std::string("\x00\xff\x07", 3));
}

TEST_F(ExportCommands, TheLargestBodyIsWritten) {
    const fs::path target = out / "big.zip";
    // 104,857,600 bytes are exactly 100 MiB, the largest size allowed; the table of refusals has
    // the case one byte above.
    Settled s = call("save_artifact_binary", RawBody{std::string(104'857'600, 'z')}, named("big.zip"), target.string());
    EXPECT_EQ(answer_text(s), text(target.string()));
    EXPECT_EQ(fs::file_size(target), 104'857'600u);
}

TEST_F(ExportCommands, CancellingWritesNothingAndTakesNoLock) {
    poison_write_lock();  // a save that took the lock would fail
    Settled binary = call("save_artifact_binary", RawBody{"x"}, named("a.svg"), "cancel");
    EXPECT_EQ(answer_text(binary), "null");
    // An empty script has no line for the dialog, which counts as cancelling, like the word
    // "cancel" in the call before. Both answer null as a normal result and not as a rejection.
    Settled from_json = call("save_artifact", common::Json{{"name", "a.png"}, {"bytes", json("[1]")}}, {}, "");
    EXPECT_EQ(answer_text(from_json), "null");
    // Shows that the dialog did open although the script was empty, so the null comes from the
    // cancelled dialog and not from an earlier exit.
    EXPECT_EQ(asked(), std::vector<std::string>{"save a.png File Varnok (*.png)"});
    EXPECT_TRUE(testing_support::names_in(out).empty());
}

TEST_F(ExportCommands, WriteFailuresLeaveTheTargetAsItWas) {
    fs::create_directories(out / "folder");
    struct Case {
        const char* what;
        fs::path target;
        // Only the start is compared, because the first message goes on with a path inside the
        // temporary folder.
        std::string message_start;
    } cases[] = {
        {"a folder that does not exist", out / "missing" / "a.stl", "No such file or directory at path \""},
        {"a folder as the target", out / "folder", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settled s = call("save_artifact_binary", RawBody{"new"}, named("a.stl"), c.target.string());
        ASSERT_EQ(s.kind, Settled::Kind::Rejection);
        EXPECT_EQ(s.value["code"], "WRITE_FAILED");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(s.value["message"].get<std::string>().rfind(c.message_start, 0), 0u) << s.value.dump();
    }
    // Nothing but the folder made above may remain, so a failed save must also clear away any
    // temporary file.
    EXPECT_EQ(testing_support::names_in(out), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(out / "folder"));

    const fs::path kept = out / "kept.stl";
    testing_support::write_file(kept, "old");
    // Has to follow the loop: the states are shared by all calls of this test, and a lock poisoned
    // earlier would replace the file system messages expected there.
    poison_write_lock();
    EXPECT_EQ(answer_text(call("save_artifact_binary", RawBody{"new"}, named("a.stl"), kept.string())),
              record("WRITE_FAILED", "Không truy cập được trạng thái dự án."));
    EXPECT_EQ(testing_support::read_file(kept), "old");
}

TEST_F(ExportCommands, ADialogThatFailsIsAWriteFailure) {
    BrokenDialogs broken;
    // The exception must not leave the command. Its text becomes the message of an ordinary
    // WRITE_FAILED record.
    Settled s = call_with(broken, "save_artifact_binary", RawBody{"x"}, named("a.stl"));
    EXPECT_EQ(answer_text(s), record("WRITE_FAILED", "the save dialog could not be shown"));
}

TEST_F(ExportCommands, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
    // Neither \xf4 nor \xec is followed by the continuation bytes that UTF-8 requires, so each one
    // alone becomes U+FFFD, the bytes EF BF BD, in the answer.
    const fs::path target = out / "m\xf4 h\xecnh.stl";
    Settled s = call("save_artifact_binary", RawBody{"x"}, named("a.stl"), target.string());
    EXPECT_EQ(answer_text(s), text((out / "m\xEF\xBF\xBD h\xEF\xBF\xBDnh.stl").string()));
    EXPECT_EQ(testing_support::read_file(target), "x");  // written under the name the user chose
}

TEST_F(ExportCommands, StlExportAnswersTheWritersBytes) {
    const std::string mesh = testing_support::torus_mesh({0, 0, 0}, 20, 6, 40, 20);
    Settled s = call("export_local_stl", RawBody{mesh});
    ASSERT_EQ(s.kind, Settled::Kind::Bytes) << answer_text(s);
    // std::get throws if the writer returned its other alternative instead of the bytes, so a
    // failing writer fails the test here.
    EXPECT_EQ(s.bytes, std::get<std::string>(local_geometry::stl(mesh)));

    // Exactly one million triangles, the most allowed. Binary STL takes 84 bytes and then 50 per
    // triangle, which gives 84 + 50,000,000 = 50,000,084.
    Settled largest = call("export_local_stl", RawBody{std::string(72'000'000, '\0')});
    ASSERT_EQ(largest.kind, Settled::Kind::Bytes) << answer_text(largest);
    EXPECT_EQ(largest.bytes.size(), 50'000'084u);
}

// The page's path end to end, in the headless runner: triangles to STL, STL saved through the
// save dialog, and the saved file checked by the outside tools.
TEST_F(ExportCommands, ExportedAndSavedStlPassesAdmeshAndTheSlicer) {
    // The ring reaches 20 + 6 = 26 from its centre, so it spans 4 to 56 in x and y and 0 to 12 in
    // z, standing on the plane z = 0.
    const std::string mesh = testing_support::torus_mesh({30, 30, 6}, 20, 6, 40, 20);
    const fs::path body = root / "triangles.bin", stl = root / "export.stl", script = root / "dialogs.txt";
    const fs::path saved = out / "Vòng xuyến.stl";
    testing_support::write_file(body, mesh);
    testing_support::write_file(script, saved.string() + "\n");
    // Points each runner process at a data folder inside the temporary one, so the test does not
    // touch the data of the user who runs it.
    const std::string data_home = "XDG_DATA_HOME=" + (root / "xdg").string();

    std::optional<std::string> exported = test_support::run_capture(
        {"env", data_home, VARNOK_INVOKE, "export_local_stl", "--body", body.string(), "--raw-out", stl.string()});
    ASSERT_TRUE(exported) << "export_local_stl failed";
    // 1600 triangles: 84 + 1600 * 50 = 80,084 bytes.
    EXPECT_EQ(*exported, "{\"bytes\":80084}\n");

    // A second process, which shares nothing with the first but the STL file and the data folder.
    // The Base64 name keeps the command line argument plain ASCII.
    std::optional<std::string> answer = test_support::run_capture(
        {"env", data_home, VARNOK_INVOKE, "save_artifact_binary", "--body", stl.string(), "--header",
         "x-artifact-name:" + common::base64_encode("Vòng xuyến.stl"), "--dialog-script", script.string()});
    ASSERT_TRUE(answer) << "save_artifact_binary failed";
    EXPECT_EQ(*answer, text(saved.string()) + "\n");
    ASSERT_EQ(testing_support::read_file(saved), testing_support::read_file(stl));
    // Expects 1600 triangles, a bounding box of 52 by 52 by 12, and the volume computed from the
    // mesh that went in, so the check spans the whole path from triangles to saved file.
    testing_support::expect_clean_stl(saved, {1600, 52, 52, 12, testing_support::mesh_volume(mesh)});
}

}  // namespace
