#include "storage/atomic_file.hpp"

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace storage {
namespace atomic_file {
namespace {

constexpr const char* kNoFolder = "Thiếu thư mục đích.";

StoreError write_failed(int error_number) { return {codes::kWriteFailed, system_text(error_number)}; }

StoreError write_failed(int error_number, const std::filesystem::path& temp) {
    return {codes::kWriteFailed, system_text(error_number) + " at path \"" + temp.string() + "\""};
}

std::string random_temp_name() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (sodium_init() < 0) throw std::runtime_error("the random generator is not available");
    std::string name(kTempPrefix);
    for (std::size_t i = 0; i < kTempRandomChars; ++i) name.push_back(kAlphabet[randombytes_uniform(62)]);
    name.append(kTempSuffix);
    return name;
}

// The folder that holds `target`; empty when the path names no folder (the root, an empty path,
// or a bare relative name).
std::filesystem::path folder_of(const std::filesystem::path& target) {
    if (!target.has_relative_path()) return {};
    std::filesystem::path file = target;
    if (!file.has_filename()) file = file.parent_path();  // "/a/b/" names the entry "b"
    return file.parent_path();
}

int sync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // a device that accepts nothing would loop for ever
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Makes the rename itself durable. Some file systems cannot sync a folder and say EINVAL; the
// rename is then as durable as that file system makes it, which is all there is to have.
Status sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return write_failed(errno);
    int error = sync_retrying(fd);
    ::close(fd);
    if (error != 0 && error != EINVAL) return write_failed(error);
    return std::nullopt;
}

// Removes the leftovers of killed writers the first time this process writes into a folder;
// later leftovers can only come from this process, which cleans up after itself.
void sweep_once(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(folder.string()).second) return;
    }
    remove_stale_temps(folder);
}

// Opens a fresh temporary file beside the target and locks it: the lock tells a sweep in
// another process that the file is still being written. A sweep that got in between the
// creation and the lock has removed the name, and the file is then opened anew.
int open_locked_temp(const std::filesystem::path& folder, std::filesystem::path& temp, int& error) {
    for (;;) {
        temp = folder / random_temp_name();
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = errno;
            return -1;
        }
        // A file system without locks cannot be swept either (the sweep needs the lock too), so
        // the write goes on unlocked there.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        ::close(fd);
    }
}

// A name that is there must be a plain file or a link to one, or a link that leads nowhere: a
// rename swaps whatever the name is for the new file, and a device, a FIFO or a socket chosen in
// a save dialog must stay what it is. A link is replaced itself; what it points to is left alone.
Status check_target_kind(const std::filesystem::path& target) {
    struct stat named {};
    if (::lstat(target.c_str(), &named) != 0) return std::nullopt;  // a new name, or one the rename reports on
    if (S_ISREG(named.st_mode) || S_ISDIR(named.st_mode)) return std::nullopt;  // a folder fails at the rename
    if (S_ISLNK(named.st_mode)) {
        struct stat pointed {};
        if (::stat(target.c_str(), &pointed) != 0 || S_ISREG(pointed.st_mode)) return std::nullopt;
    }
    return write_failed(EINVAL, target);
}

}  // namespace

std::size_t remove_stale_temps(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!is_temp_name(it->path().filename().string())) continue;
        const std::filesystem::path path = it->path();
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        // A lock that cannot be taken belongs to a writer that is still at work.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

bool is_temp_name(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempRandomChars + kTempSuffix.size()) return false;
    return name.substr(0, kTempPrefix.size()) == kTempPrefix &&
           name.substr(name.size() - kTempSuffix.size()) == kTempSuffix;
}

Status replace(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    std::filesystem::path folder = folder_of(target);
    if (folder.empty()) return StoreError{codes::kWriteFailed, kNoFolder};

    if (Status refused = check_target_kind(target)) return refused;
    sweep_once(folder);
    std::filesystem::path temp;
    int open_error = 0;
    int fd = open_locked_temp(folder, temp, open_error);
    if (fd < 0) return write_failed(open_error, temp);

    auto abandon = [&](StoreError error) -> Status {
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    };
    if (int error = write_all(fd, bytes)) return abandon(write_failed(error, temp));
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon(write_failed(errno, temp));
    if (int error = sync_retrying(fd)) return abandon(write_failed(error));
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(write_failed(errno));
    ::close(fd);
    return sync_folder(folder);
}

}  // namespace atomic_file

Status replace_artifact(const std::filesystem::path& target, std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxArtifactBytes)
        return StoreError{codes::kInvalidInput, "File xuất vượt giới hạn hoặc trống."};
    return atomic_file::replace(target, bytes);
}

}  // namespace storage
