// The design and resource-cache commands driven through the real command table, as the page
// calls them: JSON arguments or a raw body with headers in, JSON, raw bytes or a record out.
#include "common/sha256.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/native_state.hpp"
#include "desktop/startup.hpp"
#include "support/design_fixtures.hpp"
#include "support/recording_responder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

using desktop::CallArgs;
using desktop::RawBody;
using testing_support::design_record;
using testing_support::kDesignId;
using testing_support::Settled;

// Each test gets a fresh fixture, so a lock poisoned or a file written in one test does not reach
// the next.
class StorageCommands : public ::testing::Test {
protected:
    StorageCommands() { desktop::register_states(states, root.path()); }

    // Sends one command as the window "main" and blocks until it settles, so tests can treat
    // commands as plain calls. Without arguments it sends an empty JSON object, which is how the
    // missing-key cases are made.
    Settled call(const std::string& name, CallArgs args = common::Json::object(),
                 std::map<std::string, std::string> headers = {}) {
        desktop::CommandCall c;
        c.webview_label = "main";
        c.name = name;
        c.args = std::move(args);
        c.headers = std::move(headers);
        auto responder = std::make_shared<testing_support::RecordingResponder>();
        // The call is moved into the dispatcher, so a second pointer to the responder is kept here
        // to wait on.
        c.responder = responder;
        EXPECT_TRUE(dispatcher.handle(std::move(c))) << name;
        return responder->wait();
    }

    // Comparing the dumped text checks the order of the keys as well as their values. A rejection
    // that is a plain string comes out with its quotes.
    static std::string rejection_text(const Settled& s) {
        EXPECT_EQ(s.kind, Settled::Kind::Rejection);
        return common::dump_compact(s.value);
    }

    // Members are built in this order and destroyed in reverse: the dispatcher is given the states
    // and the dialogs, so it comes after them, and the folder goes last.
    testing_support::TempDir root;
    desktop::StateRegistry states;
    desktop::ScriptedDialogs dialogs{""};
    desktop::Dispatcher dispatcher{desktop::command_table(), states, dialogs};
};

TEST_F(StorageCommands, DesignsRoundTrip) {
    Settled saved = call("checkpoint_design", common::Json{{"record", design_record()}});
    ASSERT_EQ(saved.kind, Settled::Kind::Json) << saved.value.dump();
    // A save has nothing to return, so success is JSON null.
    EXPECT_EQ(saved.value, nullptr);

    Settled list = call("list_designs");
    ASSERT_EQ(list.kind, Settled::Kind::Json);
    // The list holds a short summary of each design, not the whole record.
    EXPECT_EQ(common::dump_compact(list.value),
              R"([{"id":")" + kDesignId +
                  R"(","kind":"maker","name":"Móc khóa","revision":3,"updatedAt":"2024-05-01T08:30:00Z"}])");

    Settled loaded = call("load_design", common::Json{{"kind", "maker"}, {"id", kDesignId}});
    ASSERT_EQ(loaded.kind, Settled::Kind::Json);
    EXPECT_EQ(common::dump_compact(loaded.value), common::dump_compact(design_record()));
}

TEST_F(StorageCommands, DesignRejections) {
    EXPECT_EQ(rejection_text(call("load_design", common::Json{{"kind", "maker"}, {"id", "x"}})),
              R"({"code":"INVALID_DESIGN","message":"Mã thiết kế không hợp lệ."})");
    // A record that is present but null passes the argument check and is refused as a design, with
    // a code and a message. A missing key is answered earlier, with a plain string.
    EXPECT_EQ(rejection_text(call("checkpoint_design", common::Json{{"record", nullptr}})),
              R"({"code":"INVALID_DESIGN","message":"Thiết kế không hợp lệ."})");
    // The command layer names a missing argument before any work starts.
    EXPECT_EQ(call("checkpoint_design").value, "invalid args `record` for command `checkpoint_design`: missing required key");
    EXPECT_EQ(call("load_design", common::Json{{"kind", "maker"}}).value,
              "invalid args `id` for command `load_design`: missing required key");

    // The guard is released at the end of this statement but the poison mark stays, so later
    // writes are refused instead of working on state that may be half changed.
    states.get<desktop::NativeState>()->write_lock.lock().poison();
    EXPECT_EQ(rejection_text(call("checkpoint_design", common::Json{{"record", design_record()}})),
              R"({"code":"WRITE_FAILED","message":"Không truy cập được trạng thái dự án."})");
    // The empty list also shows that none of the refused saves above left a design behind.
    EXPECT_EQ(call("list_designs").value, common::OrderedJson::array());  // reads take no lock
}

TEST_F(StorageCommands, ResourceCacheRoundTripAsRawBytes) {
    // The length is given because the data starts with a zero byte, at which a plain string
    // constructor would stop. The bytes are also not valid UTF-8, so they would not survive a trip
    // through JSON text.
    const std::string blob("\x00\x01\xfftài nguyên", 16);
    const std::string hash = common::sha256_hex(blob);

    // A hash that is not in the cache is no error: the answer is zero bytes, so the caller tells a
    // miss by the empty body.
    Settled missing = call("read_resource_cache", common::Json{{"hash", hash}});
    ASSERT_EQ(missing.kind, Settled::Kind::Bytes);
    EXPECT_EQ(missing.bytes, "");

    // The body is the blob itself, which leaves the header as the place for the hash.
    Settled written = call("write_resource_cache", RawBody{blob}, {{"x-resource-hash", hash}});
    ASSERT_EQ(written.kind, Settled::Kind::Json) << written.value.dump();
    EXPECT_EQ(written.value, nullptr);

    Settled read = call("read_resource_cache", common::Json{{"hash", hash}});
    ASSERT_EQ(read.kind, Settled::Kind::Bytes);
    EXPECT_EQ(read.bytes, blob);
}

TEST_F(StorageCommands, ResourceCacheRejections) {
    const std::string blob = "blob", hash = common::sha256_hex(blob);
    // A write needs the header, a raw body, a well-formed hash and a hash that matches the bytes;
    // each write case breaks one of these. The upper-case hash has the right length and only hex
    // digits, so its case alone makes it invalid.
    struct Case {
        const char* what;
        std::string name;
        CallArgs args;
        std::map<std::string, std::string> headers;
        std::string expected;
    } cases[] = {
        {"write without the header", "write_resource_cache", RawBody{blob}, {},
         R"({"code":"INVALID_INPUT","message":"Thiếu hash tài nguyên"})"},
        {"write with a JSON body", "write_resource_cache", common::Json{{"bytes", blob}}, {{"x-resource-hash", hash}},
         R"({"code":"INVALID_INPUT","message":"Yêu cầu tài nguyên phải là dữ liệu binary trong giới hạn"})"},
        {"write under an empty hash", "write_resource_cache", RawBody{blob}, {{"x-resource-hash", ""}},
         R"({"code":"INVALID_INPUT","message":"Mã tài nguyên không hợp lệ"})"},
        {"write under another blob's hash", "write_resource_cache", RawBody{blob},
         {{"x-resource-hash", common::sha256_hex("other")}},
         R"({"code":"INVALID_INPUT","message":"Tài nguyên sai hash hoặc vượt giới hạn"})"},
        {"read an upper-case hash", "read_resource_cache", common::Json{{"hash", std::string(64, 'A')}}, {},
         R"({"code":"INVALID_INPUT","message":"Mã tài nguyên không hợp lệ"})"},
        {"read without a hash", "read_resource_cache", common::Json::object(), {},
         R"("invalid args `hash` for command `read_resource_cache`: missing required key")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rejection_text(call(c.name, c.args, c.headers)), c.expected);
    }
    // None of the refused calls may have created the cache folder.
    EXPECT_FALSE(std::filesystem::exists(root / "resources"));

    states.get<desktop::NativeState>()->write_lock.lock().poison();
    // Body and hash are both valid here, so only the poisoned lock can cause the refusal.
    EXPECT_EQ(rejection_text(call("write_resource_cache", RawBody{blob}, {{"x-resource-hash", hash}})),
              R"({"code":"WRITE_FAILED","message":"Không truy cập được trạng thái dự án."})");
}

}  // namespace
