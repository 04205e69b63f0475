// Saves through the headless runner, killed with SIGKILL at random moments: every stored design
// and project is afterwards its old or its new complete version, the listing still works and
// shows no temporary file, and each folder holds at most the one leftover of the last kill.
// The round count is small for CI; VARNOK_INVOKE_KILL_ROUNDS raises it for a longer soak.
#include "common/json.hpp"
#include "storage/atomic_file.hpp"
#include "support/design_fixtures.hpp"
#include "support/project_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. start() copies the child's environment from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using common::Json;
using testing_support::TempDir;

// Two designs, so that a save of one also shows whether the other was left alone.
const std::string kIds[] = {"67e55044-10b1-426f-9247-bb680e5fe0c8", "0f8fad5b-d9cb-469f-a165-70867728950e"};
constexpr std::size_t kPayload = 3 * 1024 * 1024;

// A design whose document carries a payload of one letter that tells its revision.
Json big_design(const std::string& id, int revision) {
    Json record = testing_support::design_record("maker", id, "2024-05-01T08:30:00Z", revision);
    // Revision 1 gives 'b', 2 gives 'c', and 26 is back at 'a'. Neighbouring revisions always
    // differ, so a file mixing old and new bytes can't match either.
    record["document"]["payload"] = std::string(kPayload, static_cast<char>('a' + revision % 26));
    return record;
}

// Starts the runner on one call; the arguments travel in a file.
pid_t start(const fs::path& home, const std::string& command, const fs::path& args) {
    const std::string data = "XDG_DATA_HOME=" + home.string();
    std::vector<std::string> env_text{data};
    // An inherited XDG_DATA_HOME is dropped, as a second entry could send the child to the real
    // data folder.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env_text.emplace_back(*e);
    std::vector<char*> env;
    // The pointers are taken only once env_text has stopped growing; a later emplace_back could
    // move the strings and leave them dangling.
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string at = "@" + args.string();
    char* argv[] = {const_cast<char*>(VARNOK_INVOKE), const_cast<char*>(command.c_str()), const_cast<char*>(at.c_str()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn returns an error number instead of setting errno, so any nonzero result means no
    // child, reported as -1.
    if (::posix_spawn(&child, argv[0], &actions, nullptr, argv, env.data()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

int run_to_end(const fs::path& home, const std::string& command, const fs::path& args) {
    pid_t child = start(home, command, args);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives the runner's output, or an empty string when the command fails, which the caller's demand
// for a JSON array then turns down.
std::string listing(const fs::path& home, const fs::path& scratch) {
    testing_support::write_file(scratch / "list.json", "{}");
    const std::string out = (scratch / "list.out").string();
    const std::string command = "XDG_DATA_HOME='" + home.string() + "' '" + VARNOK_INVOKE + "' list_designs > '" + out + "'";
    if (std::system(command.c_str()) != 0) return "";
    return testing_support::read_file(out);
}

}  // namespace

// The home folder lives through all rounds, so each save starts from whatever the previous kill
// left behind. Both designs are first saved undisturbed as revision 1, which also gives the time
// the kills are spread over.
TEST(InvokeKill, SavesKilledAtRandomLeaveOldOrNewFiles) {
    TempDir home, scratch;
    const fs::path designs = home / "vn.korvane.studio" / "designs";
    const fs::path projects = home / "vn.korvane.studio" / "projects";
    std::map<std::string, int> stored;  // id -> the revision known to be complete on disk
    // The kills fall anywhere in the time a whole save takes on this machine, and a little after.
    std::chrono::steady_clock::duration whole{};
    for (const std::string& id : kIds) {
        testing_support::write_file(scratch / "args.json", Json{{"record", big_design(id, 1)}}.dump());
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(run_to_end(home.path(), "checkpoint_design", scratch / "args.json"), 0);
        whole = std::max(whole, std::chrono::steady_clock::now() - began);
        stored[id] = 1;
    }
    const auto whole_us = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();

    int rounds = 30;
    if (const char* env = std::getenv("VARNOK_INVOKE_KILL_ROUNDS")) rounds = std::atoi(env);
    // The fixed seed repeats the random stream, but the range below depends on the measured time,
    // so the kill moments still differ between runs.
    std::mt19937 random(20261216);
    // If a whole save took 50,000 us, the delays run from 0 to 60,000 us, and the longest ones let
    // the save finish first.
    std::uniform_int_distribution<long long> delay_us(0, whole_us + whole_us / 5);
    int killed = 0, finished = 0, leftovers_seen = 0;
    for (int round = 0; round < rounds; ++round) {
        // In every four rounds the first and third save kIds[0], the second saves kIds[1] and the
        // fourth saves the project.
        const bool project_round = round % 4 == 3;
        const std::string& id = kIds[round % 2];
        // Counted from what survived on disk: if revision 5 was lost to a kill, the next round for
        // that design writes 5 again.
        const int revision = stored[id] + 1;
        if (project_round)
            testing_support::write_file(scratch / "args.json",
                                        Json{{"project", testing_support::project(testing_support::kProjectId,
                                                                                  static_cast<std::uint64_t>(round + 1))}}
                                            .dump());
        else
            testing_support::write_file(scratch / "args.json", Json{{"record", big_design(id, revision)}}.dump());
        pid_t child = start(home.path(), project_round ? "checkpoint_project" : "checkpoint_design", scratch / "args.json");
        // This check must come before the kill, since kill(-1, SIGKILL) would signal every process
        // this user may signal.
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Until it is reaped here the child keeps its process ID, so the signal above can't hit a
        // stranger even if the save had already ended.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killed;
        else ++finished;

        // Every design file is a whole record of the revision before or after.
        for (const std::string& each : kIds) {
            const std::string text = testing_support::read_file(designs / ("maker-" + each + ".json"));
            auto parsed = common::parse_json_strict(text);
            ASSERT_TRUE(parsed.value) << "torn design after round " << round << ": " << text.size() << " bytes";
            const int now = (*parsed.value)["revision"].get<int>();
            const std::string& payload = (*parsed.value)["document"]["payload"].get_ref<const std::string&>();
            // Parsing alone would miss a file that carries one revision's number and another's
            // payload, so the letter is derived from the revision read in the same file.
            ASSERT_EQ(payload, std::string(kPayload, static_cast<char>('a' + now % 26))) << "round " << round;
            if (each == id && !project_round) {
                ASSERT_TRUE(now == stored[id] || now == revision) << "round " << round;
                // Either outcome is valid, because the kill may land before or after the new file
                // took its place. What the disk holds becomes the base for later rounds.
                stored[id] = now;
            } else {
                ASSERT_EQ(now, stored[each]) << "round " << round;
            }
        }
        // Every journal file is a whole project; each folder keeps at most the last kill's leftover.
        for (const fs::path& folder : {designs, projects}) {
            int temps = 0;
            // The projects folder may not exist before a project save has got far enough to create
            // it.
            if (!fs::exists(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                // Leftovers are counted but not parsed, as a killed write may have left them
                // incomplete.
                if (storage::atomic_file::is_temp_name(name)) {
                    ++temps;
                    continue;
                }
                if (folder == projects) {
                    ASSERT_TRUE(common::parse_json_strict(testing_support::read_file(entry.path())).value)
                        << "torn journal file " << name << " after round " << round;
                }
            }
            // Since the folders are never emptied between rounds, this bound fails as soon as
            // leftovers pile up from one kill to the next.
            ASSERT_LE(temps, 1) << folder << " after round " << round;
            // A leftover that stays for several rounds is added in each of them, so this is a sum
            // of sightings and not of distinct files.
            leftovers_seen += temps;
        }
        // With 30 rounds the listing runs after indexes 9, 19 and 29; the second condition covers
        // a last round that isn't a tenth one.
        if (round % 10 == 9 || round + 1 == rounds) {
            const std::string listed = listing(home.path(), scratch.path());
            auto parsed = common::parse_json_strict(listed);
            ASSERT_TRUE(parsed.value && parsed.value->is_array()) << listed.substr(0, 200);
            ASSERT_EQ(parsed.value->size(), 2u) << listed.substr(0, 300);
            ASSERT_EQ(listed.find(".kvr-write-"), std::string::npos);
        }
    }
    // These counts are reported and not asserted; they show how many kills landed during a save.
    RecordProperty("killed", killed);
    RecordProperty("finished", finished);
    RecordProperty("leftovers_seen", leftovers_seen);
    std::printf("invoke kill: %d rounds, %d killed, %d finished first, %d leftovers seen (a save takes %lld us)\n",
                rounds, killed, finished, leftovers_seen, static_cast<long long>(whole_us));
}
