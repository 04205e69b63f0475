/*
 * Drives two commands through the dispatcher: one opens the publisher's website, the other cancels
 * a running text job. The website tests replace PATH, so that the opener is a script recording its
 * arguments or can't be found at all, and then look at the recorded text and at leftover child
 * processes. The cancel tests place a job with a shared atomic flag in the text state's slot, send
 * a request, and read the flag to see whether the job was reached.
 */
#include "desktop/shell_commands.hpp"
#include "native_text/state.hpp"
#include "support/dispatch.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace desktop;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Replaces PATH for one test, so that the opener can be a script of the test's own.
class PathOverride {
public:
    // getenv gives null for an unset variable, and a std::string can't be built from null, so an
    // empty string is kept in that case.
    explicit PathOverride(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathOverride() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// Scans the processes for one in state Z whose parent is this process. Entries without a readable
// stat line, such as those that aren't processes or have just exited, are skipped.
bool has_zombie_child() {
    // waitpid with WNOHANG would reap the child itself; look at /proc instead.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself contain blanks or a closing
        // parenthesis, so only the last one is a reliable anchor. In "812 (sh) Z 640" it is at
        // index 7, the state at 9 and the parent's id starts at 11.
        auto close = line.rfind(')');
        // Keeps both reads below inside the line; at the limit, strtol starts on the terminating
        // zero.
        if (close == std::string::npos || close + 4 > line.size()) continue;
        char state = line[close + 2];
        long ppid = std::strtol(line.c_str() + close + 4, nullptr, 10);
        if (state == 'Z' && ppid == getpid()) return true;
    }
    return false;
}

TEST(OpenPublisherWebsite, StartsTheOpenerWithTheAddressAndLeavesNoZombie) {
    fs::path dir = fs::temp_directory_path() / ("varnok-opener-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args.txt";
    {
        // The inner scope closes the script before it is run; until then its text may still sit in
        // the stream's buffer.
        std::ofstream script(dir / "xdg-open");
        // "$*" joins all arguments, so an unexpected extra one would show up in the comparison.
        // printf '%s' adds no newline.
        script << "#!/bin/sh\nprintf '%s' \"$*\" > '" << out.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    // The test's folder comes first, so its script is found ahead of an installed opener.
    PathOverride path(dir.string() + ":/usr/bin:/bin");

    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    Settled answer = send(dispatcher, "open_publisher_website", common::Json{{"ignored", 1}}).responder->wait();
    EXPECT_EQ(answer.kind, Settled::Kind::Json);
    EXPECT_TRUE(answer.value.is_null());

    // The command may answer before the script has run, so the test polls for up to 100 × 20 ms =
    // 2 seconds, until the output exists and no zombie is left.
    for (int i = 0; i < 100 && (!fs::exists(out) || has_zombie_child()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(out);
    std::string args((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(args, kPublisherWebsite);
    EXPECT_FALSE(has_zombie_child());
    fs::remove_all(dir);
}

TEST(OpenPublisherWebsite, AMissingOpenerIsRejectedWithoutTheSystemText) {
    PathOverride path("/nonexistent-varnok-bin");
    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    Settled answer = send(dispatcher, "open_publisher_website").responder->wait();
    EXPECT_EQ(answer.kind, Settled::Kind::Rejection);
    // Equality with the whole sentence leaves no room for an appended system error.
    EXPECT_EQ(answer.value, "Không mở được website.");
}

TEST(CancelLocalText, SetsTheFlagOnlyForTheSameIdentifier) {
    struct Case {
        const char* running;  // nullptr: no job
        common::Json args;
        bool cancelled;
        const char* rejection;  // nullptr: resolves with null
    } cases[] = {
        {"job-1", {{"jobId", "job-1"}}, true, nullptr},
        {"job-1", {{"jobId", "JOB-1"}}, false, nullptr},
        {"job-1", {{"jobId", "job-2"}}, false, nullptr},
        {nullptr, {{"jobId", "job-1"}}, false, nullptr},
        {"job-1", common::Json::object(), false,
         "invalid args `jobId` for command `cancel_local_text`: missing required key"},
        {"job-1", {{"jobId", 7}}, false, nullptr},
    };
    for (const Case& c : cases) {
        Env env;
        auto text = env.states.get<native_text::TextState>();
        auto flag = std::make_shared<std::atomic<bool>>(false);
        // The slot's guard is a temporary, released before the command has to take the same lock.
        if (c.running) text->slot->lock()->start(common::RunningJob{c.running, flag});
        Dispatcher dispatcher(command_table(), env.states, env.dialogs);
        Settled answer = send(dispatcher, "cancel_local_text", c.args).responder->wait();
        EXPECT_EQ(flag->load(), c.cancelled) << c.args.dump();
        // The row without a jobId has to be caught here, because the next branch indexes the
        // constant object with that key, which is only valid when the key exists.
        if (c.rejection) {
            EXPECT_EQ(answer.value, c.rejection);
        } else if (c.args["jobId"].is_string()) {
            // An unknown identifier, or no job at all, isn't an error: the command still resolves
            // with null.
            EXPECT_EQ(answer.kind, Settled::Kind::Json) << c.args.dump();
            EXPECT_TRUE(answer.value.is_null());
        } else {
            // A jobId of the wrong type is rejected, but the wording isn't fixed here.
            EXPECT_EQ(answer.kind, Settled::Kind::Rejection) << c.args.dump();
        }
    }
}

TEST(CancelLocalText, RawBodyIsRejectedNamingTheKeyAndAPoisonedSlotAnswersItsSentence) {
    Env env;
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    Settled raw = send(dispatcher, "cancel_local_text", RawBody{"bytes"}).responder->wait();
    ASSERT_EQ(raw.kind, Settled::Kind::Rejection);
    EXPECT_NE(raw.value.get<std::string>().find("`jobId`"), std::string::npos);

    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        auto lock = env.states.get<native_text::TextState>()->slot->lock();
        // The identifier matches the request below, so only the poisoning can keep the flag from
        // being set. The scope ends before the send, which releases the lock.
        lock->start(common::RunningJob{"job-1", flag});
        lock.poison();
    }
    Settled poisoned = send(dispatcher, "cancel_local_text", common::Json{{"jobId", "job-1"}}).responder->wait();
    EXPECT_EQ(poisoned.value, "Bộ dựng sản phẩm chữ không khả dụng.");
    EXPECT_FALSE(flag->load());
}

}  // namespace
