#pragma once
// Another program holding the recent-projects database: the sqlite3 command-line tool inside an
// exclusive transaction that lasts until the test lets it go.
#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace testing_support {

// Whether a reader that does not wait is refused because someone holds the database.
inline bool database_locked(const std::filesystem::path& db) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return false;
    }
    int rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return rc == SQLITE_BUSY;
}

class SqliteLockHolder {
public:
    explicit SqliteLockHolder(const std::filesystem::path& db) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string path = db.string();
        char* argv[] = {const_cast<char*>("sqlite3"), path.data(), nullptr};
        if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input_ = fds[1];
        // The tool waits out a reader's brief lock (holds() probes with one) instead of failing the
        // transaction at once and never holding the database.
        const std::string begin = ".timeout 10000\nBEGIN EXCLUSIVE;\n";
        if (pid_ > 0 && ::write(input_, begin.data(), begin.size()) != static_cast<ssize_t>(begin.size())) release();
    }
    ~SqliteLockHolder() { release(); }
    SqliteLockHolder(const SqliteLockHolder&) = delete;
    SqliteLockHolder& operator=(const SqliteLockHolder&) = delete;

    // Waits (at most ten seconds) until the tool has taken the lock.
    bool holds(const std::filesystem::path& db) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (database_locked(db)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // End of input: the tool rolls back and exits.
    void release() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

}  // namespace testing_support
