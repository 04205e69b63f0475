#pragma once
// Every file the native half writes reaches the disk through `replace`: the bytes go to a new
// temporary file beside the target, are forced to the device, renamed over the target, and the
// folder is forced too. A crash leaves the old file or the whole new one, never a torn one; at
// worst a ".kvr-write-XXXXXX.tmp" file stays behind, until the next process that writes into
// that folder removes it.
#include "storage/error.hpp"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace storage {

namespace atomic_file {

inline constexpr std::string_view kTempPrefix = ".kvr-write-";
inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr std::size_t kTempRandomChars = 6;

// Any length, zero included; callers bound the size. The target ends up with `mode` (0600 unless
// told otherwise: the self-update installs an executable), whatever the process's umask. A target
// that is there and is neither a plain file nor a link to one (a device, a FIFO, a socket, a link
// to a folder) is refused with the system's "Invalid argument" before anything is written.
Status replace(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0600);

// Whether a folder entry's name has the temporary file's shape.
bool is_temp_name(std::string_view name);

// Removes the folder's temporary files that no writer holds (a writer keeps its own locked until
// it is renamed into place), and gives how many went. Nothing of another name is touched, nor a
// link or anything that is not a plain file. `replace` does this on its first write into a folder.
std::size_t remove_stale_temps(const std::filesystem::path& folder);

}  // namespace atomic_file

inline constexpr std::size_t kMaxArtifactBytes = 104'857'600;  // 100 MiB

// The size rule of exports and blobs (1 byte to 100 MiB), then `atomic_file::replace`.
Status replace_artifact(const std::filesystem::path& target, std::string_view bytes);

}  // namespace storage
