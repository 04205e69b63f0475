#pragma once
// The resource loader shared by the product builders and the image features: a named resource
// (the character font pack "fonts-characters", the image models) as bytes, or a StoreError whose
// message the caller passes on.
//
// Where it looks, in order: the resource folder beside the executable ("<name>.kvrpack"), then
// the resource cache under the data root, by the SHA-256 pinned in "<name>.kvrpack.sha256" in the
// resource folder, then the service. The service is asked only when the caller's connection is
// the built-in service address, byte for byte, that address is HTTPS and the build has a way to
// reach it; the token goes nowhere else. Without a way to reach the service nothing is downloaded.
//
// A resource-folder file that matched its pin is not hashed again in this process while its
// identity (device, inode, size, content and inode change times to the nanosecond) and the pin
// stay the same, once its times are `kSettleTime` old: a swapped or rewritten file is hashed again.
//
// `load_portion` finds and checks a resource the same way but hands back only the part a caller
// asks for: a resource-folder file is hashed in chunks as it is read, and of its bytes only that
// part is kept; a file already checked in this process is not read beyond that part.
#include "common/job_slot.hpp"
#include "common/wiped_bytes.hpp"
#include "storage/error.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace resources {

inline constexpr const char* kFontPackResource = "fonts-characters";
// Longer than any tick of the clock that stamps file times.
inline constexpr std::chrono::milliseconds kSettleTime{50};
// Resource-folder files may be larger than cache blobs (image models).
inline constexpr std::size_t kMaxResourceBytes = 536'870'912;  // 512 MiB

// The service connection as the page hands it to the native commands.
struct ServiceConnection {
    std::string url;
    std::string token;
};

// Fetches one resource from the service: (the built-in service address, resource name, token,
// cancel flag) → bytes or failure.
using Fetch = std::function<storage::Result<std::string>(const std::string& address, const std::string& name,
                                                         const std::string& token, const common::CancelFlag& cancel)>;

struct Service {
    std::string address;  // the built-in service base URL
    Fetch fetch;          // empty: the service cannot be reached, nothing is downloaded
};

// The service of this build: the built-in address, and no download path yet.
Service built_in_service();

struct Places {
    std::filesystem::path data_root;     // the per-user application data directory (holds the cache)
    std::filesystem::path resource_dir;  // the resource folder beside the executable
};

storage::Result<std::string> load(const Places& places, const ServiceConnection& connection, std::string_view name,
                                  const common::CancelFlag& cancel, const Service& service = built_in_service());

// A stretch of a resource: `length` bytes from `offset`.
struct Window {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Shown a resource's first bytes (as many as asked for, or all of a shorter resource) and its
// size, names the window to keep; an empty window, or one past the end, keeps nothing. The bytes
// it is shown are not checked yet: it must only choose, and trust nothing it read there.
using ChooseWindow = std::function<Window(std::span<const std::uint8_t> head, std::uint64_t size)>;

// What a caller keeps of a resource: its first bytes and the chosen window, both overwritten with
// zeros when released, and the resource's size.
struct Portion {
    common::WipedBytes head;
    common::WipedBytes window;
    std::uint64_t size = 0;
};

// `load` for a caller that needs only part of a resource: the same places, checks and failures,
// and nothing is handed back before the whole resource has matched its pin; only the first
// `head_length` bytes and the chosen window are held.
storage::Result<Portion> load_portion(const Places& places, const ServiceConnection& connection, std::string_view name,
                                      const common::CancelFlag& cancel, std::size_t head_length,
                                      const ChooseWindow& choose, const Service& service = built_in_service());

// The resource folder of the running program: "resources" beside the executable.
std::filesystem::path resource_dir_beside(const std::filesystem::path& executable);
// The same for this process; empty when the program cannot be found.
std::filesystem::path own_resource_dir();

}  // namespace resources
