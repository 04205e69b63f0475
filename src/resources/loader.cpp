#include "resources/loader.hpp"

#include <system_error>

#include "common/sha256.hpp"
#include "resources/cache.hpp"
#include "storage/regular_file.hpp"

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

// A file of the resource folder: nothing when absent, else its bytes or the failure.
storage::Result<std::optional<std::string>> read_folder_file(const std::filesystem::path& path, std::string_view name,
                                                             std::size_t limit) {
    auto opened = storage::RegularFile::open(path);
    if (auto* fault = std::get_if<storage::OpenFault>(&opened)) {
        if (fault->kind == storage::OpenFault::Kind::Missing) return std::optional<std::string>();
        return unreadable(name);
    }
    auto& file = std::get<storage::RegularFile>(opened);
    std::string bytes;
    if (file.size() == 0 || file.size() > limit || file.read_at_most(limit, bytes) != 0 || bytes.empty() ||
        bytes.size() > limit)
        return unreadable(name);
    return std::optional<std::string>(std::move(bytes));
}

// The pin "<64 lower-case hex digits>" optionally followed by white space and a file name.
storage::Result<std::optional<std::string>> read_pin(const std::filesystem::path& path, std::string_view name) {
    auto text = read_folder_file(path, name, 4096);
    if (const StoreError* e = storage::error_of(text)) return *e;
    auto& content = std::get<std::optional<std::string>>(text);
    if (!content) return std::optional<std::string>();
    std::string_view s = *content;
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
    auto local = read_folder_file(places.resource_dir / file, name, kMaxResourceBytes);
    if (const StoreError* e = storage::error_of(local)) return *e;
    if (auto& bytes = std::get<std::optional<std::string>>(local)) {
        if (cancelled(cancel)) return cancelled_error();
        if (pin && common::sha256_hex(*bytes) != *pin) return wrong_hash(name);
        return std::move(*bytes);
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
