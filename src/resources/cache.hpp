#pragma once
// The resource cache: opaque blobs under the data root, each named by the SHA-256 of its content
// (resources/{hash}.kvrpack). A blob is checked against its name on the way in and on the way
// out; a tampered or replaced file is reported, never returned and never deleted.
#include "desktop/native_state.hpp"
#include "storage/error.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace resources {

inline constexpr std::size_t kMaxBlobBytes = 67'108'864;  // 64 MiB
inline constexpr const char* kHashHeader = "x-resource-hash";

// 64 lower-case hexadecimal digits, checked before the hash becomes a file name.
storage::Result<std::filesystem::path> location(const std::filesystem::path& root, std::string_view hash);

storage::Status write(const std::filesystem::path& root, std::string_view hash, std::string_view bytes);

// The blob, or nothing when it is not cached.
storage::Result<std::optional<std::string>> read(const std::filesystem::path& root, std::string_view hash);

}  // namespace resources

namespace resources {

// The work of `read_resource_cache`: the blob, or an empty string when it is not cached.
storage::Result<std::string> read_resource_cache(desktop::NativeState& state, const std::string& hash);

// What `write_resource_cache` checks of its request before any blocking work: the hash header
// (visible ASCII) and the body (raw bytes, at most 64 MiB; null when the call carried JSON).
// Answers the hash to write under.
storage::Result<std::string> check_write_request(const std::map<std::string, std::string>& headers,
                                                 const std::string* raw_body);

// The blocking part of `write_resource_cache`: under the write lock, write the blob.
storage::Status write_resource_cache(desktop::NativeState& state, const std::string& hash, std::string_view bytes);

}  // namespace resources
