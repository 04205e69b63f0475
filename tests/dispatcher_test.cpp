/*
 * Exercises the path of a call from a web view to its answer. The gate looks at the label of the
 * view, the dispatcher finds the command by name and runs its body at once or as a task, and the
 * responder receives one JSON value, bytes or a rejection. Some tests use the real command table,
 * others a small table whose bodies are written to block, throw or read a certain part of the
 * call. Since tasks answer later, the tests use now() to look at a responder without waiting and
 * wait() where an answer must come.
 */
#include "common/blocking_pool.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/gate.hpp"
#include "desktop/native_state.hpp"
#include "desktop/startup.hpp"
#include "support/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

using namespace desktop;
using testing_support::RecordingResponder;
using testing_support::Settled;

namespace {

using testing_support::Env;
using testing_support::Sent;
using testing_support::send;

// Builds the expected rejection in record form. The ordered type keeps the order of insertion, so
// code stands before message when the record is dumped.
common::OrderedJson record(const std::string& code, const std::string& message) {
    common::OrderedJson r = common::OrderedJson::object();
    r["code"] = code;
    r["message"] = message;
    return r;
}

// Every command of the external interfaces, with where it runs and how it rejects.
struct Expected {
    const char* name;
    Runs runs;
    ErrorKind errors;
};
// Short names keep the table below readable. They tell how a command rejects: with a code and a
// message, with plain text, or not at all.
constexpr ErrorKind R = ErrorKind::Record, T = ErrorKind::Text, N = ErrorKind::None;
constexpr Runs M = Runs::Main, K = Runs::Task;
// Written out by hand and not derived from command_table(), so that a command added, removed or
// moved to another thread there must be changed here too.
const Expected kCommands[] = {
    {"open_project", K, R},          {"accept_open_project", M, R},    {"save_project", K, R},
    {"checkpoint_project", K, R},    {"recover_projects", M, R},       {"checkpoint_design", K, R},
    {"list_designs", K, R},          {"load_design", K, R},            {"read_resource_cache", K, R},
    {"write_resource_cache", K, R},  {"save_artifact", K, R},          {"save_artifact_binary", K, R},
    {"export_local_stl", K, T},      {"load_service_connection", M, R}, {"save_service_connection", M, R},
    {"open_publisher_website", M, T}, {"local_timetable_available", M, N}, {"list_installed_fonts", K, T},
    {"installed_font_sample", K, T}, {"build_local_maker", K, T},      {"export_local_maker", K, T},
    {"release_local_maker", K, T},   {"cancel_local_maker", M, T},     {"build_local_character_product", K, T},
    {"build_local_keycaps", K, T},   {"build_local_charms", K, T},     {"cancel_local_keycaps", M, T},
    {"build_local_timetable", K, T}, {"export_local_timetable", K, T}, {"release_local_timetable", K, T},
    {"cancel_local_timetable", M, T}, {"build_local_text", K, T},      {"export_local_text", K, T},
    {"release_local_text", K, T},    {"cancel_local_text", M, T},      {"process_local_image", K, R},
    {"cancel_local_image", M, R},     {"local_image_progress", M, R},
};

}  // namespace

TEST(CommandTable, HoldsExactlyTheExternalCommands) {
    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    std::set<std::string> listed;
    for (const CommandSpec& spec : command_table()) listed.insert(spec.name);
    // Equal counts together with the lookup of each expected name show that the two sets are the
    // same; neither check would do so alone.
    EXPECT_EQ(listed.size(), std::size(kCommands));
    for (const Expected& e : kCommands) {
        const CommandSpec* spec = dispatcher.find(e.name);
        ASSERT_NE(spec, nullptr) << e.name;
        EXPECT_EQ(spec->runs, e.runs) << e.name;
        EXPECT_EQ(spec->errors, e.errors) << e.name;
        // The bounds are met by load_design with 11 characters and build_local_character_product
        // with 29.
        EXPECT_GE(spec->name.size(), 11u) << e.name;
        EXPECT_LE(spec->name.size(), 29u) << e.name;
    }
}

TEST(CommandTable, DuplicateNameIsAProgrammingFault) {
    Env env;
    // The two rows differ in where they run, so the repeated name alone must be the reason for the
    // refusal.
    std::vector<CommandSpec> table = {{"x", Runs::Main, ErrorKind::Text, {}}, {"x", Runs::Task, ErrorKind::Text, {}}};
    // The fault shows when the dispatcher is built, before any call could reach the wrong row.
    EXPECT_THROW(Dispatcher(table, env.states, env.dialogs), std::logic_error);
}

TEST(Gate, OnlyTheWebViewLabelledMainPasses) {
    Env env;
    // The gate owns its dispatcher, which in turn uses the states and dialogs of env. Because env
    // is declared first, it is destroyed last.
    CommandGate gate(std::make_unique<Dispatcher>(command_table(), env.states, env.dialogs));
    struct Case {
        std::string label;
        bool admitted;
    };
    // Labels must match exactly, with case and spaces. The row with an explicit length of 5 keeps
    // a zero byte after main; a comparison as C strings would stop at that byte and let it pass.
    const Case cases[] = {
        {"main", true},  {"Main", false}, {"MAIN", false},  {"main1", false}, {"main ", false},
        {" main", false}, {"mai", false},  {"", false},      {std::string("main\0", 5), false},
        {"puter-auth-6f1c2a7e-4b1d-4c1e-9a53-0d8c2b7e5f10", false},
    };
    for (const Case& c : cases) {
        // A known main-thread command and an unknown name: a foreign view gets the same answer for both.
        for (const char* name : {"local_timetable_available", "no_such_command"}) {
            Sent sent = send(gate, name, common::Json::object(), c.label);
            auto answer = sent.responder->now();
            // An admitted call with an unknown name is neither handled nor answered, which leaves
            // the reply to whoever called the gate.
            if (c.admitted && std::string(name) == "no_such_command") {
                EXPECT_FALSE(sent.handled);
                EXPECT_FALSE(answer);
                continue;
            }
            EXPECT_TRUE(sent.handled) << c.label;
            ASSERT_TRUE(answer) << c.label;
            if (c.admitted) {
                EXPECT_EQ(answer->kind, Settled::Kind::Json);
                EXPECT_EQ(answer->value, true);
            } else {
                // The label is judged before the name, so a foreign view cannot learn from the
                // answer which commands exist.
                EXPECT_EQ(answer->kind, Settled::Kind::Rejection) << c.label;
                EXPECT_EQ(answer->value, kForeignWindow) << c.label;
            }
        }
    }
}

TEST(Dispatcher, MatchesWholeNamesOnly) {
    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    for (const char* name : {"load_design ", " load_design", "Load_design", "LOAD_DESIGN", "load_designs",
                             "load_desig", "load-design", "", "plugin:app|version"}) {
        Sent sent = send(dispatcher, name);
        EXPECT_FALSE(sent.handled) << '"' << name << '"';
        // False from the dispatcher goes with an untouched responder. The caller must then answer,
        // or the page would wait for ever.
        EXPECT_FALSE(sent.responder->now()) << '"' << name << '"';
    }
    // The name goes into the message unchanged: the first of the two spaces is its own, the second
    // belongs to the sentence.
    EXPECT_EQ(command_not_found("load_design "), "Command load_design  not found");
}

TEST(Dispatcher, CommandsNotBuiltYetAnswerOneHonestRejection) {
    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    for (const CommandSpec& spec : command_table()) {
        // Rows with a body are real commands and are not run here. Once a command gets its body it
        // drops out of this test by itself.
        if (spec.body) continue;
        Sent sent = send(dispatcher, spec.name);
        ASSERT_TRUE(sent.handled) << spec.name;
        // Some of these rows are tasks, so the answer may come after send has returned.
        Settled answer = sent.responder->wait();
        ASSERT_EQ(answer.kind, Settled::Kind::Rejection) << spec.name;
        std::string message = "Lệnh `" + spec.name + "` chưa có trong bản này.";
        // The records are compared as dumped text, which also fixes the order of their fields.
        if (spec.errors == ErrorKind::Record)
            EXPECT_EQ(common::dump_compact(answer.value), common::dump_compact(record("NOT_AVAILABLE", message)));
        else
            EXPECT_EQ(answer.value, message) << spec.name;
    }
}

TEST(Dispatcher, LocalTimetableAvailableIsTrueWhateverTheArguments) {
    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    // Raw bytes and malformed JSON are kinds of arguments that travel to the body like any other.
    // A body that reads no arguments, as here, is not disturbed by them.
    const CallArgs calls[] = {common::Json::object(), common::Json({{"x", 1}}), common::Json::array(),
                              RawBody{"\xff"}, MalformedJson{"syntax error"}};
    for (const CallArgs& args : calls) {
        Sent sent = send(dispatcher, "local_timetable_available", args);
        auto answer = sent.responder->now();  // main thread: settled inside the call
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, Settled::Kind::Json);
        EXPECT_EQ(answer->value, true);
    }
}

TEST(Dispatcher, ArgumentErrorsRejectBeforeTheBodyWorks) {
    Env env;
    std::atomic<int> cancelled{0};
    // Shaped like the text builder's cancel: reads jobId, then acts.
    std::vector<CommandSpec> table = {{"cancel_local_text", Runs::Main, ErrorKind::Text, [&](CommandContext& c) {
                                           (void)c.args().required<std::string>("jobId");
                                           // Reached just when required() has returned, so the
                                           // counter tells whether a call got past its arguments.
                                           ++cancelled;
                                           return json_null();
                                       }}};
    Dispatcher dispatcher(table, env.states, env.dialogs);
    struct Case {
        CallArgs args;
        std::string rejection;  // "" when the call succeeds
    };
    // The prefix names both the argument and the command, so a page can see from the text alone
    // which call was wrong.
    const std::string prefix = "invalid args `jobId` for command `cancel_local_text`: ";
    const Case cases[] = {
        {common::Json::object(), prefix + "missing required key"},
        {RawBody{"job"}, prefix + "the arguments are raw bytes, not a JSON object"},
        {common::Json({{"jobId", 12}}), prefix + "invalid type: integer, expected a string"},
        {MalformedJson{"unexpected end of input"}, prefix + "the arguments are not valid JSON: unexpected end of input"},
        {common::Json({{"jobId", "a"}, {"extra", true}}), ""},  // unknown top-level keys are not read
    };
    int expected_runs = 0;
    for (const Case& c : cases) {
        Sent sent = send(dispatcher, "cancel_local_text", c.args);
        auto answer = sent.responder->now();
        ASSERT_TRUE(answer);
        if (c.rejection.empty()) {
            ++expected_runs;
            EXPECT_EQ(answer->kind, Settled::Kind::Json);
            EXPECT_TRUE(answer->value.is_null());
        } else {
            EXPECT_EQ(answer->kind, Settled::Kind::Rejection);
            EXPECT_EQ(answer->value, c.rejection);
        }
        // The counter runs across all rows, so it must stand still on each rejected call and grow
        // by one on the good call.
        EXPECT_EQ(cancelled, expected_runs);
    }
}

TEST(Dispatcher, MissingSharedStateRejectsNamingTheCommand) {
    // Nothing is registered, so the first request for shared state has to fail.
    StateRegistry empty;
    ScriptedDialogs dialogs("");
    bool ran = false;
    std::vector<CommandSpec> table = {{"cancel_local_text", Runs::Main, ErrorKind::Text, [&](CommandContext& c) {
                                           auto state = c.state<NativeState>();
                                           // Must stay false: the lookup leaves the body at once,
                                           // and no later line may work with a missing state.
                                           ran = true;
                                           return json_null();
                                       }}};
    Dispatcher dispatcher(table, empty, dialogs);
    auto answer = send(dispatcher, "cancel_local_text").responder->now();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, "the shared state of command `cancel_local_text` is not registered");
    EXPECT_FALSE(ran);
}

TEST(Dispatcher, TaskAnswersAfterItsBodyWhileOtherCallsAreAnswered) {
    Env env;
    std::promise<void> release;
    // A shared future can be copied, so the closure for the pool keeps its own copy and does not
    // depend on the body's frame.
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> body_thread;
    std::vector<CommandSpec> table = {
        {"slow_build", Runs::Task, ErrorKind::Text,
         [&](CommandContext&) -> Reply {
             // Tells the test that the body has begun and on which thread it runs.
             body_thread.set_value(std::this_thread::get_id());
             // Blocking work goes to the blocking pool and is waited for.
             auto work = common::spawn_blocking([released] {
                 released.wait();
                 return std::string("KVRT");
             });
             return Bytes{work.get()};
         }},
        {"quick_cancel", Runs::Main, ErrorKind::Text, [](CommandContext&) { return json_null(); }},
    };
    Dispatcher dispatcher(table, env.states, env.dialogs);

    // If the body ran on this thread, the call would never return, because the release comes
    // further down.
    Sent slow = send(dispatcher, "slow_build");
    EXPECT_TRUE(slow.handled);
    // get() waits until the body has started. The next check is therefore not a race: the body is
    // running and cannot end before the release.
    EXPECT_NE(body_thread.get_future().get(), std::this_thread::get_id());  // a task, not the caller's thread
    EXPECT_FALSE(slow.responder->now());                                    // the body has not ended

    Sent quick = send(dispatcher, "quick_cancel");
    // An answer here, while the slow body is still held, shows that a task does not keep
    // main-thread commands waiting.
    ASSERT_TRUE(quick.responder->now());  // answered inside the call, meanwhile
    EXPECT_FALSE(slow.responder->now());

    // Must come before wait(), which would otherwise wait for a body that nobody lets go.
    release.set_value();
    Settled answer = slow.responder->wait();
    EXPECT_EQ(answer.kind, Settled::Kind::Bytes);
    EXPECT_EQ(answer.bytes, "KVRT");
}

TEST(Dispatcher, AThrowingBodyAnswersItsFailureAndTheNextCallIsAnswered) {
    Env env;
    struct Case {
        Runs runs;
        ErrorKind errors;
        // Throws in the way the row describes. The kinds differ on purpose: 42 is no
        // std::exception, so a handler for that type alone would miss it, and bad_alloc shows that
        // a lack of memory is answered like the rest.
        std::function<void()> fault;
    };
    const Case cases[] = {
        {Runs::Main, ErrorKind::Text, [] { throw std::runtime_error("boom"); }},
        {Runs::Task, ErrorKind::Text, [] { throw std::runtime_error("boom"); }},
        {Runs::Task, ErrorKind::Record, [] { throw 42; }},
        {Runs::Main, ErrorKind::Record, [] { throw std::bad_alloc(); }},
        // A join failure: the blocking closure threw, and the task does not catch it.
        {Runs::Task, ErrorKind::Text,
         [] { common::spawn_blocking([]() -> int { throw std::runtime_error("in the pool"); }).get(); }},
    };
    for (const Case& c : cases) {
        std::vector<CommandSpec> table = {
            {"faulty_command", c.runs, c.errors, [&](CommandContext&) -> Reply {
                 // The row is captured by reference. That holds because wait() below returns after
                 // the body has thrown, while the row is still in use by the loop.
                 c.fault();
                 return json_null();
             }},
            {"local_timetable_available", Runs::Main, ErrorKind::None,
             [](CommandContext&) { return common::OrderedJson(true); }},
        };
        Dispatcher dispatcher(table, env.states, env.dialogs);
        Settled failed = send(dispatcher, "faulty_command").responder->wait();
        ASSERT_EQ(failed.kind, Settled::Kind::Rejection);
        // The text is fixed and names just the command; what the exception said, such as boom, is
        // not passed to the page.
        const std::string message = "Lệnh `faulty_command` gặp lỗi ngoài dự kiến.";
        if (c.errors == ErrorKind::Record)
            EXPECT_EQ(common::dump_compact(failed.value), common::dump_compact(record("INTERNAL_ERROR", message)));
        else
            EXPECT_EQ(failed.value, message);
        // The same dispatcher is used again, since a fault in one body must not stop the calls
        // after it.
        Settled next = send(dispatcher, "local_timetable_available").responder->wait();
        EXPECT_EQ(next.value, true);
    }
}

TEST(Dispatcher, RecordsKeepTheirDeclaredFieldOrder) {
    Env env;
    std::vector<CommandSpec> table = {{"save_project", Runs::Task, ErrorKind::Record, [](CommandContext&) -> Reply {
                                           // The order projectId, revision, path is not
                                           // alphabetical, so a JSON type that sorts its keys
                                           // would put path first and fail the comparison.
                                           common::OrderedJson receipt = common::OrderedJson::object();
                                           receipt["projectId"] = "p";
                                           receipt["revision"] = 3;
                                           receipt["path"] = "/x.kvrproj";
                                           return receipt;
                                       }}};
    Dispatcher dispatcher(table, env.states, env.dialogs);
    Settled answer = send(dispatcher, "save_project").responder->wait();
    EXPECT_EQ(common::dump_compact(answer.value), R"({"projectId":"p","revision":3,"path":"/x.kvrproj"})");
    EXPECT_EQ(common::dump_compact(record_rejection({"WRITE_FAILED", "x"}).value), R"({"code":"WRITE_FAILED","message":"x"})");
}

TEST(Dispatcher, BodiesSeeHeadersRawBodyStatesAndDialogs) {
    StateRegistry states;
    // The root need not exist, because the body below reads just its text and does not touch the
    // disk.
    register_states(states, "/nonexistent/varnok-test-root");
    ScriptedDialogs dialogs("/tmp/out.stl\n");
    std::vector<CommandSpec> table = {{"save_artifact_binary", Runs::Task, ErrorKind::Record,
                                       [](CommandContext& c) -> Reply {
                                           // A null pointer tells that the arguments did not come
                                           // as raw bytes. The body answers that with a rejection
                                           // of its own before it opens a dialog.
                                           const std::string* body = c.raw_body();
                                           if (!body) return record_rejection({"INVALID_INPUT", "not binary"});
                                           // A dialog can keep its thread for as long as the user
                                           // thinks, so it goes to the blocking pool. The captures
                                           // by reference hold because get() waits for the closure
                                           // before the body goes on.
                                           auto path = common::spawn_blocking([&] {
                                                           return c.dialogs().pick_save("a.stl", {"STL", {"stl"}});
                                                       }).get();
                                           common::OrderedJson out = common::OrderedJson::object();
                                           out["bytes"] = body->size();
                                           // The header reaches the body as it was sent. It is not
                                           // decoded on the way, so a body that wants the plain
                                           // name has to do that itself.
                                           out["name"] = c.headers().at("x-artifact-name");
                                           out["path"] = path ? path->string() : "";
                                           out["root"] = c.state<NativeState>()->root.string();
                                           return out;
                                       }}};
    Dispatcher dispatcher(table, states, dialogs);
    // The call is put together field by field here so that a header can be set.
    CommandCall call;
    call.webview_label = kMainLabel;
    call.name = "save_artifact_binary";
    call.args = RawBody{"solid"};
    call.headers["x-artifact-name"] = "YS5zdGw=";
    auto responder = std::make_shared<RecordingResponder>();
    // The test keeps its own pointer to the responder, because the call is moved into the
    // dispatcher on the next line.
    call.responder = responder;
    dispatcher.handle(std::move(call));
    EXPECT_EQ(common::dump_compact(responder->wait().value),
              R"({"bytes":5,"name":"YS5zdGw=","path":"/tmp/out.stl","root":"/nonexistent/varnok-test-root"})");
    // The dialog was asked once and through the same object that the test holds, so its log can be
    // read here.
    EXPECT_EQ(dialogs.asked(), std::vector<std::string>{"save a.stl STL (*.stl)"});

    // The same command called with JSON arguments sees no raw body.
    Sent json = send(dispatcher, "save_artifact_binary", common::Json({{"bytes", {1}}}));
    EXPECT_EQ(json.responder->wait().value["message"], "not binary");
}
