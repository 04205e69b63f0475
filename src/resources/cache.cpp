/*
 * Keeps resource blobs on disk under names made from their own digest, so that reading and writing
 * can both prove the content by hashing it again. The path always comes from location, which
 * refuses a malformed digest before the disk is touched. A stored request passes
 * check_write_request first and then write_resource_cache, which holds the write lock around
 * write; reading takes no lock and relies on the digest check instead.
 */
#include "resources/cache.hpp"

#include "common/sha256.hpp"
#include "storage/atomic_file.hpp"
#include "storage/regular_file.hpp"
#include "storage/write_lock.hpp"

#include <system_error>

namespace resources {
namespace {

using storage::StoreError;
namespace codes = storage::codes;

constexpr const char* kUnreadable = "Không đọc được cache tài nguyên";

// Upper-case digits are refused, so one digest has exactly one file name, and no slash or dot can
// lead the path out of the folder.
bool is_lower_hex_digest(std::string_view hash) {
    if (hash.size() != 64) return false;
    for (char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// An empty value passes here; location turns it down later because it is not 64 digits long.
bool visible_ascii(std::string_view value) {
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || (b >= 0x20 && b <= 0x7e))) return false;
    }
    return true;
}

}  // namespace

storage::Result<std::filesystem::path> location(const std::filesystem::path& root, std::string_view hash) {
    if (!is_lower_hex_digest(hash)) return StoreError{codes::kInvalidInput, "Mã tài nguyên không hợp lệ"};
    return root / "resources" / (std::string(hash) + ".kvrpack");
}

storage::Status write(const std::filesystem::path& root, std::string_view hash, std::string_view bytes) {
    storage::Result<std::filesystem::path> path = location(root, hash);
    if (const StoreError* error = storage::error_of(path)) return *error;
    // The size is tested before the digest, so a body of 67,108,865 bytes is refused without being
    // hashed.
    if (bytes.empty() || bytes.size() > kMaxBlobBytes || common::sha256_hex(bytes) != hash)
        return StoreError{codes::kInvalidInput, "Tài nguyên sai hash hoặc vượt giới hạn"};
    std::error_code ec;
    // A folder that already exists is no error; a missing root is created along with it.
    std::filesystem::create_directories(std::get<std::filesystem::path>(path).parent_path(), ec);
    if (ec) return StoreError{codes::kWriteFailed, "Không tạo được cache tài nguyên"};
    return storage::replace_artifact(std::get<std::filesystem::path>(path), bytes);
}

storage::Result<std::optional<std::string>> read(const std::filesystem::path& root, std::string_view hash) {
    storage::Result<std::filesystem::path> path = location(root, hash);
    if (const StoreError* error = storage::error_of(path)) return *error;
    // Opened without following a link and checked as opened: what is checked is what is read.
    auto opened = storage::RegularFile::open(std::get<std::filesystem::path>(path));
    if (auto* fault = std::get_if<storage::OpenFault>(&opened)) {
        switch (fault->kind) {
            // Absence is a success with no value, which lets load_elsewhere go on to the service;
            // the other faults end its search.
            case storage::OpenFault::Kind::Missing: return std::optional<std::string>();
            case storage::OpenFault::Kind::NotRegular:
                return StoreError{codes::kInvalidInput, "Cache tài nguyên không hợp lệ"};
            case storage::OpenFault::Kind::System: return StoreError{codes::kReadFailed, kUnreadable};
        }
    }
    auto& file = std::get<storage::RegularFile>(opened);
    // An empty file is invalid rather than missing, since write never stores an empty blob.
    if (file.size() == 0 || file.size() > kMaxBlobBytes)
        return StoreError{codes::kInvalidInput, "Cache tài nguyên không hợp lệ"};
    std::string bytes;
    if (file.read_at_most(kMaxBlobBytes, bytes) != 0) return StoreError{codes::kReadFailed, kUnreadable};
    // The file may have changed since it was opened; the content alone decides.
    if (bytes.empty() || bytes.size() > kMaxBlobBytes || common::sha256_hex(bytes) != hash)
        return StoreError{codes::kInvalidInput, "Cache tài nguyên sai hash"};
    return std::optional<std::string>(std::move(bytes));
}

storage::Result<std::string> read_resource_cache(desktop::NativeState& state, const std::string& hash) {
    storage::Result<std::optional<std::string>> blob = read(state.root, hash);
    if (const StoreError* error = storage::error_of(blob)) return *error;
    // The empty string can only mean "not cached", because read refuses empty blobs.
    return std::get<std::optional<std::string>>(std::move(blob)).value_or(std::string());
}

storage::Result<std::string> check_write_request(const std::map<std::string, std::string>& headers,
                                                 const std::string* raw_body) {
    auto header = headers.find(kHashHeader);
    if (header == headers.end() || !visible_ascii(header->second))
        return StoreError{codes::kInvalidInput, "Thiếu hash tài nguyên"};
    // An empty body passes here and is refused by write.
    if (!raw_body || raw_body->size() > kMaxBlobBytes)
        return StoreError{codes::kInvalidInput, "Yêu cầu tài nguyên phải là dữ liệu binary trong giới hạn"};
    return header->second;
}

// The digest form and the content are checked inside the lock, by write.
storage::Status write_resource_cache(desktop::NativeState& state, const std::string& hash, std::string_view bytes) {
    return storage::with_write_lock(state, [&] { return write(state.root, hash, bytes); });
}

}  // namespace resources
