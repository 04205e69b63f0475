/*
 * Opens a path for reading, checks on the open descriptor that it is a regular file, and reads
 * through that descriptor. The object owns the descriptor and closes it when destroyed. The
 * sequential reads share and advance one file position, while reads at an offset leave it alone.
 * The reading methods answer 0 or an errno value.
 */
#include "storage/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

std::variant<RegularFile, OpenFault> RegularFile::open(const std::filesystem::path& path, Links links) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // Concerns the last path component only; links among the parent folders are still followed.
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT) return OpenFault{OpenFault::Kind::Missing, error};
        if (error == ELOOP) return OpenFault{OpenFault::Kind::NotRegular, error};
        return OpenFault{OpenFault::Kind::System, error};
    }
    struct stat info {};
    // Asks the descriptor, not the path, so swapping the file after the open cannot change the
    // answer.
    if (::fstat(fd, &info) != 0) {
        // Saved before `close`, which may overwrite errno.
        int error = errno;
        ::close(fd);
        return OpenFault{OpenFault::Kind::System, error};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A directory opens without error for reading, so it is turned away here.
        return OpenFault{OpenFault::Kind::NotRegular, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    }
    return RegularFile(fd, static_cast<std::uint64_t>(info.st_size));
}

// The source's -1 keeps its destructor from closing the descriptor a second time.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

int RegularFile::read_at_most(std::size_t limit, std::string& out) {
    out.clear();
    // The extra byte tells "too long" from "just fits": with limit 10, a 25-byte file gives 11
    // bytes. The caller must compare the size with its limit.
    const std::size_t cap = limit + 1;
    // The size at open is a good first guess; the file may still change under us.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, limit)) + 1);
    std::size_t filled = 0;
    while (filled < cap) {
        // Reached when the file outgrew its size at open: a buffer of 101 bytes becomes 202, but
        // never more than the cap.
        if (filled == out.size()) out.resize(std::min(cap, out.size() * 2));
        ssize_t n = ::read(fd_, out.data() + filled, out.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            out.clear();
            return error;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return 0;
}

// May give fewer bytes than asked for; for a nonzero size, 0 with `got` at 0 means the end of the
// file.
int RegularFile::read_some(char* data, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        ssize_t n = ::read(fd_, data, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int RegularFile::read_exactly_at(std::uint64_t offset, char* data, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // Continues after a short read: if 60 of 100 bytes arrive, the next call asks for 40 at
        // offset + 60.
        ssize_t n = ::pread(fd_, data + filled, size - filled, static_cast<off_t>(offset + filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // The file ended too early. That sets no errno, so EIO stands for it, and `data` may be
        // partly filled.
        if (n == 0) return EIO;
        filled += static_cast<std::size_t>(n);
    }
    return 0;
}

std::optional<FileIdentity> RegularFile::identity() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
    // Taken afresh, not from the size at open. The change time moves even when a modification time
    // is set back by hand.
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),      static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size),     static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
                        static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

}  // namespace storage
