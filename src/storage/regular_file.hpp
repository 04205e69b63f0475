#pragma once
// Reading a stored file that must be a plain file of bounded size. The file is opened without
// blocking on a FIFO (and, unless asked, without following a final symbolic link), then checked
// as opened, so that nothing can be swapped in between the check and the read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace storage {

struct OpenFault {
    enum class Kind { Missing, NotRegular, System } kind;
    // The errno that describes the fault: ENOENT, ELOOP for a link, EISDIR for a folder, EINVAL
    // for another kind of entry, or what the system said.
    int error_number;
};

// What tells one version of a file from another without reading it: where it is stored, how long
// it is, and when its content and its inode last changed, to the nanosecond.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

class RegularFile {
public:
    // Stored files under the data root refuse a final link; a file the user picked in a dialog
    // may well be one, and is followed.
    enum class Links { Refuse, Follow };
    static std::variant<RegularFile, OpenFault> open(const std::filesystem::path& path, Links links = Links::Refuse);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();

    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }

    // Reads to the end, but never more than `limit` + 1 bytes, so that a caller can tell a file
    // over its limit from one at it without holding more. 0 or the errno of a failed read.
    int read_at_most(std::size_t limit, std::string& out);

    // The next bytes from where the last read ended, at most `size` of them, into `data`: 0 with
    // the count in `got` (0 at the end of the file), or the errno of a failed read.
    int read_some(char* data, std::size_t size, std::size_t& got);

    // Exactly `size` bytes from `offset` into `data`, wherever the last read ended: 0, the errno of
    // a failed read, or EIO when the file ends first.
    int read_exactly_at(std::uint64_t offset, char* data, std::size_t size);

    // The identity of the opened file as it is now (asked of the descriptor, not the path);
    // nothing when the system cannot tell.
    std::optional<FileIdentity> identity() const;

private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

}  // namespace storage
