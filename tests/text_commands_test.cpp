// The text build command through the real command table: its arguments are read in order and
// refused before the job slot or a script is touched.
#include "common/json_fault.hpp"
#include "desktop/dispatcher.hpp"
#include "native_text/state.hpp"
#include "support/dispatch.hpp"
#include "support/gzip_text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

constexpr const char* kId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// A call that passes its checks is built: by this program, which answers an empty product.
constexpr const char* kBuilt = "";
const std::vector<std::uint8_t> kEmptyProduct = test_support::gzip_text(
    "globalThis.__kvr_build = () => ({parts: [], warnings: [], measurements: {rong: 0, cao: 0, day: 0}});");

class TextCommands : public ::testing::Test {
protected:
    testing_support::Env env;
    desktop::Dispatcher dispatcher{desktop::command_table(), env.states, env.dialogs};

    void SetUp() override { env.states.get<native_text::TextState>()->script.program = kEmptyProduct; }

    // The arguments as the bridge hands them on: parsed strictly from the call's text. kBuilt when
    // the call answered a result.
    std::string rejection(const std::string& args_text) {
        common::JsonParseResult parsed = common::parse_json_strict(args_text);
        desktop::CallArgs args = parsed.value ? desktop::CallArgs(*parsed.value)
                                              : desktop::CallArgs(desktop::MalformedJson{parsed.error, common::json_fault_key(args_text)});
        testing_support::Settled s = testing_support::send(dispatcher, "build_local_text", std::move(args)).responder->wait();
        if (s.kind == testing_support::Settled::Kind::Json) return kBuilt;
        EXPECT_EQ(s.kind, testing_support::Settled::Kind::Rejection) << args_text;
        return s.value.is_string() ? s.value.get<std::string>() : s.value.dump();
    }
};

std::string call_text(const std::string& request, const std::string& job_id = std::string("\"") + kId + "\"",
                      const std::string& project = "\"11111111-2222-4333-8444-555555555555\"") {
    return R"({"connection":{"url":"","token":""},"request":)" + request + R"(,"projectId":)" + project +
           R"(,"jobId":)" + job_id + "}";
}

TEST_F(TextCommands, BuildReadsEveryArgumentInOrderBeforeAnswering) {
    const std::string invalid = "invalid args `request` for command `build_local_text`: ";
    struct Case {
        std::string args;
        std::string answer;
    };
    const Case cases[] = {
        {call_text(R"({"parameters":{"chu":"A"},"revision":3})"), kBuilt},
        {call_text(R"([{"chu":"A"},3])"), kBuilt},
        {call_text(R"({"parameters":{},"revision":3,"extra":1})"),
         invalid + "unknown field `extra`, expected `parameters` or `revision`"},
        {call_text(R"({"parameters":{},"revision":2.5})"), invalid + "invalid type: float, expected a non-negative integer"},
        {call_text(R"([{},-1])"), invalid + "integer out of range, expected a non-negative integer"},
        {call_text(R"("build")"), invalid + "invalid type: string, expected struct Request"},
        // A bad request is answered before the later arguments are looked at.
        {call_text(R"({"parameters":{}})", "7"), invalid + "missing field `revision`"},
        {call_text(R"({"parameters":{},"revision":1})", "7"),
         "invalid args `jobId` for command `build_local_text`: invalid type: integer, expected a string"},
        {call_text(R"({"parameters":{},"revision":1})", "\"job\"", "null"),
         "invalid args `projectId` for command `build_local_text`: invalid type: null, expected a string"},
        {R"({"connection":[""],"request":7})",
         "invalid args `connection` for command `build_local_text`: invalid length 1, expected struct Connection with 2 "
         "elements"},
        {R"({"connection":{"url":"","token":""}})",
         "invalid args `request` for command `build_local_text`: missing required key"},
        // The reader sees no repeated key: the call's JSON is refused as a whole, against the
        // argument that held it.
        {call_text(R"({"parameters":{},"revision":1,"revision":2})"),
         "invalid args `request` for command `build_local_text`: the arguments are not valid JSON: duplicate key "
         "\"revision\""},
    };
    for (const Case& c : cases) EXPECT_EQ(rejection(c.args), c.answer) << c.args;
}

// A text longer than any product holds is refused before a job starts: at once, whatever is
// running, and counted in composed characters, not bytes or code points as sent.
TEST_F(TextCommands, ATextNoProductHoldsIsRefusedAtOnce) {
    const std::string main_refused = "\"Chữ trên móc khóa\" dài quá 5000 ký tự, giới hạn của một sản phẩm chữ.";
    const std::string second_refused = "\"Chữ dòng phụ\" dài quá 5000 ký tự, giới hạn của một sản phẩm chữ.";
    auto with = [](const std::string& key, const std::string& text) {
        return call_text(R"({"parameters":{")" + key + R"(":")" + text + R"("},"revision":1})");
    };
    std::string decomposed;  // "á" as a letter and a combining acute: two code points, one character
    for (int i = 0; i < 5000; ++i) decomposed += "a\u0301";
    struct Case {
        const char* what;
        std::string args;
        std::string answer;
    } cases[] = {
        {"5,000 letters", with("chu", std::string(5000, 'A')), kBuilt},
        {"5,001 letters", with("chu", std::string(5001, 'A')), main_refused},
        {"5,001 letters on the second line", with("chuPhu", std::string(5001, 'A')), second_refused},
        {"10,000 letters on the second line", with("chuPhu", std::string(10000, 'x')), second_refused},
        {"5,000 composed letters sent decomposed", with("chu", decomposed), kBuilt},
        {"5,000 three-byte letters", with("chu", [] {
             std::string t;
             for (int i = 0; i < 5000; ++i) t += "ệ";
             return t;
         }()),
         kBuilt},
        {"a text that is no string is the script's to judge", call_text(R"({"parameters":{"chu":5},"revision":1})"),
         kBuilt},
    };
    for (const Case& c : cases) EXPECT_EQ(rejection(c.args), c.answer) << c.what;

    // Refused before the slot: a running job does not make the caller wait or answer busy.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    env.states.get<native_text::TextState>()->slot->lock()->start(common::RunningJob{kId, flag});
    EXPECT_EQ(rejection(with("chu", std::string(5001, 'A'))), main_refused);
    EXPECT_FALSE(flag->load());
}

TEST_F(TextCommands, ArgumentErrorsComeBeforeTheBusySlot) {
    auto state = env.states.get<native_text::TextState>();
    ASSERT_TRUE(state);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    state->slot->lock()->start(common::RunningJob{kId, flag});
    EXPECT_EQ(rejection(call_text(R"({"parameters":{},"revision":-1})")),
              "invalid args `request` for command `build_local_text`: integer out of range, expected a non-negative "
              "integer");
    EXPECT_EQ(rejection(call_text(R"({"parameters":{},"revision":1})")), "Bộ dựng sản phẩm chữ đang bận.");
    EXPECT_FALSE(flag->load());
    EXPECT_TRUE(state->slot->lock()->has_value());
}

}  // namespace
