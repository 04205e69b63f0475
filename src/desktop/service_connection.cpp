#include "desktop/service_connection.hpp"

#include "storage/atomic_file.hpp"
#include "storage/regular_file.hpp"

#include <sys/stat.h>

#include <filesystem>

namespace desktop {
namespace {

using storage::StoreError;

const char* kReadFailed = "Không đọc được kết nối đã lưu";
const char* kInvalidSaved = "Kết nối đã lưu không hợp lệ";
const char* kStateUnavailable = "Không truy cập được trạng thái dự án.";

StoreError error(const char* code, std::string message) { return StoreError(code, std::move(message)); }

std::string written_form() { return common::dump_compact(common::Json{{"url", service_base_url()}}); }

std::string& base_url_cell() {
    static std::string url(kServiceBaseUrl);
    return url;
}

}  // namespace

bool local_service_build() {
#ifdef VARNOK_LOCAL_SERVICE
    return true;
#else
    return false;
#endif
}

const std::string& service_base_url() { return base_url_cell(); }
void set_service_base_url(std::string url) { base_url_cell() = std::move(url); }

bool token_in_range(const common::Json& value) {
    if (!value.is_string()) return false;
    std::size_t n = value.get_ref<const std::string&>().size();
    return n >= 24 && n <= 8192;
}

std::variant<common::Json, StoreError> load_service_connection(NativeState& state, CredentialStore& store) {
    const std::filesystem::path path = state.root / kServiceConnectionFile;
    // Without blocking on a FIFO and without following a link: only a plain file is read.
    auto opened = storage::RegularFile::open(path);
    if (const auto* fault = std::get_if<storage::OpenFault>(&opened)) {
        if (fault->kind == storage::OpenFault::Kind::Missing) return common::Json(nullptr);
        return error("READ_FAILED", kReadFailed);
    }
    std::string bytes;
    if (std::get<storage::RegularFile>(opened).read_at_most(kConnectionFileLimit, bytes) != 0)
        return error("READ_FAILED", kReadFailed);
    if (bytes.size() > kConnectionFileLimit) return error("INVALID_INPUT", "Tệp kết nối vượt giới hạn");
    auto parsed = common::parse_json_strict(bytes);
    if (!parsed.value || !parsed.value->is_object()) return error("INVALID_INPUT", kInvalidSaved);
    common::Json connection = std::move(*parsed.value);

    if (connection.contains("token")) {
        if (!token_in_range(connection["token"])) return error("INVALID_INPUT", kInvalidSaved);
        // Older files kept the token in clear. Move it into the credential store and rewrite the
        // file without it; if either step fails the file stays as it was and still loads.
        common::Json without = connection;
        without.erase("token");
        without["url"] = service_base_url();
        auto lock = state.write_lock.lock();
        if (!lock.poisoned() && !store.store_token(connection["token"].get<std::string>())) {
            if (storage::replace_artifact(path, common::dump_compact(without))) {
                // The file still holds the token; the entry must not outlive it as a second copy.
                store.remove_token();
            }
        }
    } else {
        TokenRead read = store.read_token();
        if (!read.ok) return error("READ_FAILED", kReadFailed);
        if (!read.token || !token_in_range(common::Json(*read.token))) return error("INVALID_INPUT", kInvalidSaved);
        connection["token"] = *read.token;
    }
    connection["url"] = service_base_url();
    return connection;
}

std::variant<common::Json, StoreError> save_service_connection(NativeState& state, CredentialStore& store,
                                                               const std::optional<common::Json>& connection) {
    auto lock = state.write_lock.lock();
    if (lock.poisoned()) return error("WRITE_FAILED", kStateUnavailable);
    const std::filesystem::path path = state.root / kServiceConnectionFile;

    if (!connection || connection->is_null()) {
        if (auto err = store.remove_token()) return error("WRITE_FAILED", *err);
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0) {
            std::error_code ec;
            if (!std::filesystem::remove(path, ec) || ec) return error("WRITE_FAILED", kStateUnavailable);
        }
        return common::Json(nullptr);
    }

    const common::Json& c = *connection;
    bool url_ok = c.is_object() && c.contains("url") && c["url"].is_string() &&
                  c["url"].get_ref<const std::string&>() == service_base_url();
    if (!url_ok || !c.contains("token") || !token_in_range(c["token"]))
        return error("INVALID_INPUT", "Kết nối không hợp lệ");

    // Keep the previous token so that a failed file write can put it back: a failure must not
    // leave a new token remembered behind the user's back.
    TokenRead previous = store.read_token();
    if (auto err = store.store_token(c["token"].get<std::string>())) return error("WRITE_FAILED", *err);
    if (auto err = storage::replace_artifact(path, written_form())) {
        if (previous.ok && previous.token)
            store.store_token(*previous.token);
        else if (previous.ok)
            store.remove_token();
        return *err;
    }
    return common::Json(nullptr);
}

}  // namespace desktop
