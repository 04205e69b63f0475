#include "resources/loader.hpp"

#include "common/guarded.hpp"
#include "common/sha256.hpp"
#include "resources/cache.hpp"
#include "storage/regular_file.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <system_error>

namespace resources {
namespace {

using storage::StoreError;
namespace codes = storage::codes;

bool cancelled(const common::CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

StoreError cancelled_error() { return {codes::kReadFailed, "Đã hủy tải tài nguyên."}; }
StoreError unreadable(std::string_view name) {
    return {codes::kReadFailed, "Không đọc được tài nguyên " + std::string(name) + "."};
}
StoreError wrong_hash(std::string_view name) {
    return {codes::kInvalidInput, "Tài nguyên " + std::string(name) + " sai hash. Hãy cập nhật tài nguyên trong Cài đặt."};
}

// Names are the program's own ("fonts-characters", "waifu2x-noise1_scale2x"); the rule keeps any
// other text from turning into a path.
bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.' || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

bool is_lower_hex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A file of the resource folder as read, with its identity when it stayed the same from before the
// read to after it.
struct FolderFile {
    std::string bytes;
    std::optional<storage::FileIdentity> identity;
};

// A file of the resource folder: nothing when absent, else its bytes or the failure.
storage::Result<std::optional<FolderFile>> read_folder_file(const std::filesystem::path& path, std::string_view name,
                                                            std::size_t limit) {
    auto opened = storage::RegularFile::open(path);
    if (auto* fault = std::get_if<storage::OpenFault>(&opened)) {
        if (fault->kind == storage::OpenFault::Kind::Missing) return std::optional<FolderFile>();
        return unreadable(name);
    }
    auto& file = std::get<storage::RegularFile>(opened);
    FolderFile read;
    const std::optional<storage::FileIdentity> before = file.identity();
    if (file.size() == 0 || file.size() > limit || file.read_at_most(limit, read.bytes) != 0 || read.bytes.empty() ||
        read.bytes.size() > limit)
        return unreadable(name);
    if (before && before == file.identity() && before->size == read.bytes.size()) read.identity = before;
    return std::optional<FolderFile>(std::move(read));
}

// Resource files this process has read and found to match their pins, by path: the identity the
// file had and the pin it matched. A file whose identity differs, or a different pin, is hashed
// again; the pack is large enough that hashing it on every build was a good part of the build.
struct Checked {
    storage::FileIdentity identity;
    std::string pin;
};

common::Guarded<std::map<std::string, Checked>>& checked_files() {
    static common::Guarded<std::map<std::string, Checked>> checked;
    return checked;
}

// File times advance by clock ticks, so a file written again within the tick of its last change
// keeps the same identity. Only a file whose times are older than any tick is remembered; a fresh
// one is hashed on every load until it has settled.
bool settled(const storage::FileIdentity& identity) {
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    auto nanoseconds = [](std::int64_t seconds, std::int64_t fraction) { return seconds * 1'000'000'000 + fraction; };
    const std::int64_t last = std::max(nanoseconds(identity.modified_seconds, identity.modified_nanoseconds),
                                       nanoseconds(identity.changed_seconds, identity.changed_nanoseconds));
    const std::int64_t age = nanoseconds(now.tv_sec, now.tv_nsec) - last;
    return age >= std::chrono::duration_cast<std::chrono::nanoseconds>(kSettleTime).count();
}

bool checked_before(const std::filesystem::path& path, const FolderFile& file, const std::string& pin) {
    if (!file.identity) return false;
    auto checked = checked_files().lock();
    if (checked.poisoned()) return false;
    auto it = checked->find(path.string());
    return it != checked->end() && it->second.identity == *file.identity && it->second.pin == pin;
}

void remember_checked(const std::filesystem::path& path, const FolderFile& file, const std::string& pin) {
    if (!file.identity || !settled(*file.identity)) return;
    auto checked = checked_files().lock();
    if (checked.poisoned()) return;
    (*checked)[path.string()] = Checked{*file.identity, pin};
}

// The pin "<64 lower-case hex digits>" optionally followed by white space and a file name.
storage::Result<std::optional<std::string>> read_pin(const std::filesystem::path& path, std::string_view name) {
    auto text = read_folder_file(path, name, 4096);
    if (const StoreError* e = storage::error_of(text)) return *e;
    auto& file = std::get<std::optional<FolderFile>>(text);
    if (!file) return std::optional<std::string>();
    std::string_view s = file->bytes;
    if (s.size() < 64 || !is_lower_hex(s.substr(0, 64)) ||
        (s.size() > 64 && s[64] != ' ' && s[64] != '\t' && s[64] != '\n'))
        return unreadable(name);
    return std::optional<std::string>(std::string(s.substr(0, 64)));
}

}  // namespace

Service built_in_service() {
#ifdef VARNOK_SERVICE_BASE_URL
    return {VARNOK_SERVICE_BASE_URL, {}};
#else
    return {"", {}};
#endif
}

std::filesystem::path resource_dir_beside(const std::filesystem::path& executable) {
    return executable.parent_path() / "resources";
}

std::filesystem::path own_resource_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return resource_dir_beside(exe);
}

storage::Result<std::string> load(const Places& places, const ServiceConnection& connection, std::string_view name,
                                  const common::CancelFlag& cancel, const Service& service) {
    if (cancelled(cancel)) return cancelled_error();
    if (!valid_name(name)) return StoreError{codes::kInvalidInput, "Tên tài nguyên không hợp lệ"};
    const std::string file = std::string(name) + ".kvrpack";

    auto pin_read = read_pin(places.resource_dir / (file + ".sha256"), name);
    if (const StoreError* e = storage::error_of(pin_read)) return *e;
    const std::optional<std::string> pin = std::get<std::optional<std::string>>(pin_read);

    // 1. The resource folder.
    const std::filesystem::path local_path = places.resource_dir / file;
    auto local = read_folder_file(local_path, name, kMaxResourceBytes);
    if (const StoreError* e = storage::error_of(local)) return *e;
    if (auto& found = std::get<std::optional<FolderFile>>(local)) {
        if (cancelled(cancel)) return cancelled_error();
        if (pin && !checked_before(local_path, *found, *pin)) {
            if (common::sha256_hex(found->bytes) != *pin) return wrong_hash(name);
            remember_checked(local_path, *found, *pin);
        }
        return std::move(found->bytes);
    }

    // 2. The resource cache; it checks the content against its name itself.
    if (pin) {
        auto cached = read(places.data_root, *pin);
        if (const StoreError* e = storage::error_of(cached)) return *e;
        if (auto& bytes = std::get<std::optional<std::string>>(cached)) {
            if (cancelled(cancel)) return cancelled_error();
            return std::move(*bytes);
        }
    }

    // 3. The service, only at its built-in HTTPS address and only when it can be reached.
    if (cancelled(cancel)) return cancelled_error();
    const bool reachable = static_cast<bool>(service.fetch) && service.address.starts_with("https://") &&
                           service.address.size() > 8 && connection.url == service.address && !connection.token.empty();
    if (reachable) {
        auto fetched = service.fetch(service.address, std::string(name), connection.token, cancel);
        if (const StoreError* e = storage::error_of(fetched)) return *e;
        if (cancelled(cancel)) return cancelled_error();
        auto& bytes = std::get<std::string>(fetched);
        if (bytes.empty() || (pin && common::sha256_hex(bytes) != *pin)) return wrong_hash(name);
        return std::move(bytes);
    }
    return StoreError{codes::kReadFailed,
                      "Không tìm thấy tài nguyên " + std::string(name) + ". Hãy cập nhật tài nguyên trong Cài đặt."};
}

}  // namespace resources
