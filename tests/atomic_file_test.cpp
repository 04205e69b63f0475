// The crash-safe replacement: what it leaves on success, on every kind of failure, and after a
// writer is killed in mid-write.
#include "storage/atomic_file.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <csignal>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(AtomicReplace, ReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "out.stl";
    write_file(target, std::string(10000, 'x'));
    ASSERT_EQ(storage::atomic_file::replace(target, "new"), std::nullopt);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.stl"});
    EXPECT_EQ(mode_of(target), 0600u);

    ASSERT_EQ(storage::atomic_file::replace(target, ""), std::nullopt);
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.stl"});
}

TEST(AtomicReplace, PathWithoutFolder) {
    for (const char* path : {"", "/", "bare-name.json"}) {
        EXPECT_EQ(storage::atomic_file::replace(path, "x"),
                  storage::StoreError("WRITE_FAILED", "Thiếu thư mục đích."))
            << '"' << path << '"';
    }
}

TEST(AtomicReplace, FailuresKeepTheSystemTextAndTouchNothing) {
    TempDir dir;
    write_file(dir / "plain-file", "keep");
    std::filesystem::create_directory(dir / "folder-target");
    write_file(dir / "folder-target" / "inside", "keep");

    struct Case {
        const char* what;
        std::filesystem::path target;
        std::string text;       // the system's description the message starts with
        bool names_temp_file;   // the temporary file could not even be created
    } cases[] = {
        {"missing parent", dir / "no-such-folder" / "out.json", storage::system_text(ENOENT), true},
        {"a file where a folder should be", dir / "plain-file" / "out.json", storage::system_text(ENOTDIR), true},
        {"a folder as the target", dir / "folder-target", storage::system_text(EISDIR), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storage::Status failed = storage::atomic_file::replace(c.target, "new content");
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->code, "WRITE_FAILED");
        EXPECT_EQ(failed->message.rfind(c.text, 0), 0u) << failed->message;
        if (c.names_temp_file) {
            EXPECT_NE(failed->message.find("/.kvr-write-"), std::string::npos) << failed->message;
            EXPECT_NE(failed->message.find(".tmp"), std::string::npos) << failed->message;
        } else {
            EXPECT_EQ(failed->message, c.text);
        }
    }
    EXPECT_EQ(read_file(dir / "plain-file"), "keep");
    EXPECT_EQ(read_file(dir / "folder-target" / "inside"), "keep");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder-target", "plain-file"}));
}

// A chosen path that is a device, a FIFO or a socket (or a link to one) is not a file to replace:
// renaming over it would swap a system node for a plain file. Links to plain files, and links that
// point nowhere, are replaced as any other name, and what they point to stays as it was.
TEST(AtomicReplace, RefusesTargetsThatAreNotPlainFiles) {
    TempDir dir, outside;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A socket node stays after its descriptor is closed.
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(sock);
    // The null device's own numbers; making the node needs the privilege CI runs with, and the
    // link to the real one below covers the case where it cannot be made.
    const bool have_device = ::mknod((dir / "null-device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    std::filesystem::create_symlink("/dev/null", dir / "link-to-null");
    std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
    std::filesystem::create_directory(outside / "folder");
    std::filesystem::create_symlink(outside / "folder", dir / "link-to-folder");

    struct Case {
        const char* name;
        std::filesystem::file_type type;  // what the name still is afterwards
    } refused[] = {
        {"fifo", std::filesystem::file_type::fifo},
        {"socket", std::filesystem::file_type::socket},
        {"null-device", std::filesystem::file_type::character},
        {"link-to-null", std::filesystem::file_type::symlink},
        {"link-to-fifo", std::filesystem::file_type::symlink},
        {"link-to-folder", std::filesystem::file_type::symlink},
    };
    const auto before = names_in(dir.path());
    for (const Case& c : refused) {
        if (std::string_view(c.name) == "null-device" && !have_device) continue;
        SCOPED_TRACE(c.name);
        const auto target = dir / c.name;
        EXPECT_EQ(storage::atomic_file::replace(target, "new content"),
                  storage::StoreError("WRITE_FAILED",
                                      storage::system_text(EINVAL) + " at path \"" + target.string() + "\""));
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), c.type);
    }
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(std::filesystem::status("/dev/null").type(), std::filesystem::file_type::character);
    EXPECT_TRUE(std::filesystem::is_empty(outside / "folder"));

    write_file(outside / "precious", "outside");
    std::filesystem::create_symlink(outside / "precious", dir / "link-to-file");
    std::filesystem::create_symlink(outside / "nothing-here", dir / "dangling");
    for (const char* name : {"link-to-file", "dangling"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(storage::atomic_file::replace(dir / name, "new"), std::nullopt);
        EXPECT_EQ(std::filesystem::symlink_status(dir / name).type(), std::filesystem::file_type::regular);
        EXPECT_EQ(read_file(dir / name), "new");
    }
    EXPECT_EQ(read_file(outside / "precious"), "outside");
    EXPECT_FALSE(std::filesystem::exists(outside / "nothing-here"));
}

TEST(AtomicReplace, TemporaryNameShape) {
    EXPECT_TRUE(storage::atomic_file::is_temp_name(".kvr-write-aZ09xY.tmp"));
    EXPECT_FALSE(storage::atomic_file::is_temp_name(".kvr-write-aZ09x.tmp"));
    EXPECT_FALSE(storage::atomic_file::is_temp_name("maker-x.json"));
}

TEST(AtomicReplace, StaleTemporaryFilesGoAtTheFirstWriteIntoTheirFolder) {
    TempDir dir, outside;
    const std::string stale = ".kvr-write-AbC123.tmp", held = ".kvr-write-Held00.tmp";
    const std::string kept[] = {".kvr-write-short.tmp", ".kvr-write-AbC123.tmp.json", "design.json"};
    write_file(dir / stale, "left by a killed writer");
    for (const std::string& name : kept) write_file(dir / name, "not ours");
    // A link of the temporary shape is not followed, nor removed, nor is what it points to.
    write_file(outside / "precious", "outside");
    std::filesystem::create_symlink(outside / "precious", dir / ".kvr-write-Linked.tmp");
    // A writer at work (here another open description holding the lock) keeps its file.
    write_file(dir / held, "being written");
    int fd = ::open((dir / held).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ASSERT_EQ(storage::atomic_file::replace(dir / "target", "new"), std::nullopt);
    ::close(fd);
    std::vector<std::string> names = names_in(dir.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = {".kvr-write-AbC123.tmp.json", ".kvr-write-Held00.tmp", ".kvr-write-Linked.tmp",
                                     ".kvr-write-short.tmp", "design.json", "target"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(read_file(outside / "precious"), "outside");
    // Once the writer has let go, a sweep takes it.
    EXPECT_EQ(storage::atomic_file::remove_stale_temps(dir.path()), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / held));
}

TEST(ReplaceArtifact, SizeBounds) {
    TempDir dir;
    const auto target = dir / "blob";
    const storage::StoreError refused("INVALID_INPUT", "File xuất vượt giới hạn hoặc trống.");
    EXPECT_EQ(storage::replace_artifact(target, ""), refused);
    EXPECT_EQ(storage::replace_artifact(target, std::string(storage::kMaxArtifactBytes + 1, 'x')), refused);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(storage::replace_artifact(target, "x"), std::nullopt);
    EXPECT_EQ(read_file(target), "x");
}

// A writer killed at a random moment leaves the old file or the new one, never a mix or a cut.
// The round count is bounded for CI; VARNOK_CRASH_ROUNDS raises it for a longer soak.
TEST(AtomicReplace, KilledWriterNeverLeavesATornFile) {
    TempDir dir;
    const std::string target = (dir / "target.bin").string();
    const std::size_t size = 512 * 1024;
    const std::string a(size, 'A'), b(size, 'B');
    write_file(target, a);

    int rounds = 300;
    if (const char* env = std::getenv("VARNOK_CRASH_ROUNDS")) rounds = std::atoi(env);
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> delay_us(0, 6000);
    const std::string size_text = std::to_string(size);
    int mid_write_kills = 0;
    for (int round = 0; round < rounds; ++round) {
        char* args[] = {const_cast<char*>(VARNOK_ATOMIC_CRASH_HELPER), const_cast<char*>(target.c_str()),
                        const_cast<char*>(size_text.c_str()), nullptr};
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, args[0], nullptr, nullptr, args, environ), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

        const std::string now = read_file(target);
        ASSERT_TRUE(now == a || now == b) << "torn file after round " << round << ": " << now.size() << " bytes";
        // Each writer removes its killed predecessor's leftover before it makes its own, so at
        // most one is ever there.
        int leftovers = 0;
        for (const std::string& name : names_in(dir.path())) {
            if (name == "target.bin") continue;
            ASSERT_TRUE(storage::atomic_file::is_temp_name(name)) << name;
            ++leftovers;
        }
        ASSERT_LE(leftovers, 1) << "after round " << round;
        mid_write_kills += leftovers;
    }
    RecordProperty("mid_write_kills", mid_write_kills);
}

}  // namespace
