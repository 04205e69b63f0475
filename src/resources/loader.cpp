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

bool checked_before(const std::filesystem::path& path, const std::optional<storage::FileIdentity>& identity,
                    const std::string& pin) {
    if (!identity) return false;
    auto checked = checked_files().lock();
    if (checked.poisoned()) return false;
    auto it = checked->find(path.string());
    return it != checked->end() && it->second.identity == *identity && it->second.pin == pin;
}

void remember_checked(const std::filesystem::path& path, const std::optional<storage::FileIdentity>& identity,
                      const std::string& pin) {
    if (!identity || !settled(*identity)) return;
    auto checked = checked_files().lock();
    if (checked.poisoned()) return;
    (*checked)[path.string()] = Checked{*identity, pin};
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


// What `load` and `load_portion` check first: the name, then the pin in the resource folder.
storage::Result<std::optional<std::string>> name_and_pin(const Places& places, std::string_view name,
                                                         const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return cancelled_error();
    if (!valid_name(name)) return StoreError{codes::kInvalidInput, "Tên tài nguyên không hợp lệ"};
    return read_pin(places.resource_dir / (std::string(name) + ".kvrpack.sha256"), name);
}

// Steps 2 and 3 of the search: the resource cache by the pin, then the service.
storage::Result<std::string> load_elsewhere(const Places& places, const ServiceConnection& connection,
                                            std::string_view name, const std::optional<std::string>& pin,
                                            const common::CancelFlag& cancel, const Service& service) {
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

// Large enough that the system calls cost nothing beside the hash, small enough to stay in cache.
constexpr std::size_t kChunkBytes = 1 << 20;

std::span<const std::uint8_t> as_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

bool fits(const Window& window, std::uint64_t size) {
    return window.length > 0 && window.offset <= size && window.length <= size - window.offset;
}

// The portion of bytes held in full (a cached blob, a download); the full copy is wiped.
Portion portion_of(std::string bytes, std::size_t head_length, const ChooseWindow& choose) {
    const common::WipedBytes all(std::move(bytes));
    const std::string& whole = all.bytes();
    Portion portion;
    portion.size = whole.size();
    portion.head = common::WipedBytes(whole.substr(0, std::min(head_length, whole.size())));
    const Window window = choose(as_span(portion.head.bytes()), portion.size);
    if (fits(window, portion.size)) portion.window = common::WipedBytes(whole.substr(window.offset, window.length));
    return portion;
}

// A file checked before in this process: only its head and window are read. Nothing when a read
// fails or the file changed while it was read.
std::optional<Portion> read_checked_portion(storage::RegularFile& file, const storage::FileIdentity& checked,
                                            std::size_t head_size, const ChooseWindow& choose) {
    Portion portion;
    portion.size = checked.size;
    std::string& head = portion.head.bytes();
    head.resize(head_size);
    if (file.read_exactly_at(0, head.data(), head.size()) != 0) return std::nullopt;
    const Window window = choose(as_span(head), portion.size);
    if (fits(window, portion.size)) {
        std::string& kept = portion.window.bytes();
        kept.resize(static_cast<std::size_t>(window.length));
        if (file.read_exactly_at(window.offset, kept.data(), kept.size()) != 0) return std::nullopt;
    }
    if (file.identity() != checked) return std::nullopt;
    return portion;
}

// Reads the whole file once, in chunks: each chunk goes through the hash, and only the head and
// the window are kept of it, so what is handed back is exactly what was hashed.
storage::Result<Portion> stream_portion(storage::RegularFile& file, const std::filesystem::path& path,
                                        std::string_view name, const std::optional<std::string>& pin,
                                        const std::optional<storage::FileIdentity>& before,
                                        const common::CancelFlag& cancel, std::size_t head_size,
                                        const ChooseWindow& choose) {
    const std::uint64_t size = file.size();
    std::optional<common::Sha256Stream> hash;
    if (pin) hash.emplace();
    common::WipedBytes buffer;  // holds font bytes too as they pass
    std::string& chunk = buffer.bytes();
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size)));

    Portion portion;
    portion.size = size;
    std::string& head = portion.head.bytes();
    std::string& kept = portion.window.bytes();
    head.reserve(head_size);
    Window window;
    bool chosen = false, keep = false;
    std::uint64_t at = 0;
    for (;;) {
        if (cancelled(cancel)) return cancelled_error();
        std::size_t got = 0;
        if (file.read_some(chunk.data(), chunk.size(), got) != 0) return unreadable(name);
        if (got == 0) break;
        if (got > size - at) return unreadable(name);  // the file grew while it was read
        const std::string_view piece(chunk.data(), got);
        if (hash) hash->add(piece);
        if (at < head_size) head.append(piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(got, head_size - at))));
        if (!chosen && head.size() == head_size) {
            window = choose(as_span(head), size);
            chosen = true;
            keep = fits(window, size);
            if (keep) kept.reserve(static_cast<std::size_t>(window.length));
        }
        if (keep) {
            const std::uint64_t from = std::max(at, window.offset);
            const std::uint64_t to = std::min(at + got, window.offset + window.length);
            if (from < to) kept.append(piece.substr(static_cast<std::size_t>(from - at), static_cast<std::size_t>(to - from)));
        }
        at += got;
    }
    if (at != size || !chosen) return unreadable(name);  // the file shrank while it was read
    if (pin) {
        if (hash->finish_hex() != *pin) return wrong_hash(name);
        if (before && before->size == size && before == file.identity()) remember_checked(path, before, *pin);
    }
    return portion;
}

// A resource-folder file of which only a portion is kept: nothing when it is absent.
storage::Result<std::optional<Portion>> folder_portion(const std::filesystem::path& path, std::string_view name,
                                                       const std::optional<std::string>& pin,
                                                       const common::CancelFlag& cancel, std::size_t head_length,
                                                       const ChooseWindow& choose) {
    auto opened = storage::RegularFile::open(path);
    if (auto* fault = std::get_if<storage::OpenFault>(&opened)) {
        if (fault->kind == storage::OpenFault::Kind::Missing) return std::optional<Portion>();
        return unreadable(name);
    }
    auto& file = std::get<storage::RegularFile>(opened);
    const std::uint64_t size = file.size();
    if (size == 0 || size > kMaxResourceBytes) return unreadable(name);
    const std::size_t head_size = static_cast<std::size_t>(std::min<std::uint64_t>(head_length, size));
    const std::optional<storage::FileIdentity> before = file.identity();
    if (pin && before && before->size == size && checked_before(path, before, *pin)) {
        if (cancelled(cancel)) return cancelled_error();
        std::optional<Portion> portion = read_checked_portion(file, *before, head_size, choose);
        if (!portion) return unreadable(name);
        return std::optional<Portion>(std::move(*portion));
    }
    storage::Result<Portion> streamed = stream_portion(file, path, name, pin, before, cancel, head_size, choose);
    if (const StoreError* e = storage::error_of(streamed)) return *e;
    return std::optional<Portion>(std::get<Portion>(std::move(streamed)));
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
    auto pin_read = name_and_pin(places, name, cancel);
    if (const StoreError* e = storage::error_of(pin_read)) return *e;
    const std::optional<std::string> pin = std::get<std::optional<std::string>>(pin_read);

    // 1. The resource folder.
    const std::filesystem::path local_path = places.resource_dir / (std::string(name) + ".kvrpack");
    auto local = read_folder_file(local_path, name, kMaxResourceBytes);
    if (const StoreError* e = storage::error_of(local)) return *e;
    if (auto& found = std::get<std::optional<FolderFile>>(local)) {
        if (cancelled(cancel)) return cancelled_error();
        if (pin && !checked_before(local_path, found->identity, *pin)) {
            if (common::sha256_hex(found->bytes) != *pin) return wrong_hash(name);
            remember_checked(local_path, found->identity, *pin);
        }
        return std::move(found->bytes);
    }
    return load_elsewhere(places, connection, name, pin, cancel, service);
}

storage::Result<Portion> load_portion(const Places& places, const ServiceConnection& connection, std::string_view name,
                                      const common::CancelFlag& cancel, std::size_t head_length,
                                      const ChooseWindow& choose, const Service& service) {
    auto pin_read = name_and_pin(places, name, cancel);
    if (const StoreError* e = storage::error_of(pin_read)) return *e;
    const std::optional<std::string> pin = std::get<std::optional<std::string>>(pin_read);

    auto local = folder_portion(places.resource_dir / (std::string(name) + ".kvrpack"), name, pin, cancel,
                                head_length, choose);
    if (const StoreError* e = storage::error_of(local)) return *e;
    if (auto& found = std::get<std::optional<Portion>>(local)) return std::move(*found);

    auto elsewhere = load_elsewhere(places, connection, name, pin, cancel, service);
    if (const StoreError* e = storage::error_of(elsewhere)) return *e;
    return portion_of(std::get<std::string>(std::move(elsewhere)), head_length, choose);
}

}  // namespace resources
