/*
 * Saves exported files through a dialog and turns preview triangles into STL. The two save
 * commands differ only in how name and bytes arrive, as JSON arguments or as a header and raw
 * body; both then join one shared save that checks, asks and writes on the blocking pool. Each
 * command waits for its pool work, which is why that work may borrow the call's data by reference.
 * The save commands reject storage errors as records, the STL command as plain text.
 */
#include "desktop/export_commands.hpp"

#include "common/base64.hpp"
#include "common/blocking_pool.hpp"
#include "common/utf8.hpp"
#include "desktop/blocking_work.hpp"
#include "local_geometry/stl.hpp"
#include "storage/atomic_file.hpp"
#include "storage/export_names.hpp"
#include "storage/write_lock.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace desktop {
namespace {

using storage::StoreError;
namespace codes = storage::codes;

constexpr const char* kNoName = "Thiếu tên file xuất.";
constexpr const char* kBadName = "Tên file xuất không hợp lệ.";
constexpr const char* kNameNotUtf8 = "Tên file xuất không phải UTF-8.";
constexpr const char* kBadBinaryBody = "File xuất phải là dữ liệu binary trong giới hạn.";
constexpr const char* kBadSize = "File xuất vượt giới hạn hoặc trống.";
constexpr const char* kBadMeshBody = "Mesh phải là dữ liệu binary trong giới hạn.";
constexpr const char* kStlTaskFailed = "Không xuất được STL trên máy.";

// Tab and the bytes 0x20 to 0x7e pass. The cast matters where char is signed: a byte such as 0xc3
// would otherwise compare as negative.
bool visible_ascii(std::string_view value) {
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || (b >= 0x20 && b <= 0x7e))) return false;
    }
    return true;
}

// Both ends are included: one byte is enough, and a file of exactly the maximum size passes.
bool within_export_size(std::size_t size) { return size >= 1 && size <= storage::kMaxArtifactBytes; }

// The blocking half of the save: dialog, lock, write. The lock is taken only once the user has
// chosen, so a save waiting in its dialog holds up no other writer.
storage::Result<std::optional<std::string>> ask_and_write(NativeState& state, DialogProvider& dialogs,
                                                          const std::string& name, std::string_view bytes) {
    // "cup.v2.stl" gives "stl", the part after the last dot. With no dot, npos + 1 wraps to 0 and
    // the whole name would become the extension.
    const std::string extension = name.substr(name.rfind('.') + 1);
    std::optional<std::filesystem::path> chosen = dialogs.pick_save(name, FileFilter{kSaveFilterName, {extension}});
    // A cancel is a success holding an empty optional, so the page gets null and not an error.
    if (!chosen) return std::optional<std::string>();
    // The size was checked before the dialog; checked again where the write happens, so that the
    // bound holds for whatever reaches the disk.
    storage::Status written =
        storage::with_write_lock(state, [&] { return storage::replace_artifact(*chosen, bytes); });
    // A set status is the write's error; an empty one means the file was written.
    if (written) return *written;
    // A path may hold bytes that are not UTF-8, which JSON text cannot carry. The answer is
    // therefore for display and may differ from the real path in such bytes.
    return std::optional<std::string>(common::lossy_utf8(chosen->string()));
}

// Maps the three outcomes of a save: an error becomes a record, a path becomes a JSON string, and
// a cancel becomes null.
Reply saved_answer(const storage::Result<std::optional<std::string>>& saved) {
    if (const StoreError* error = storage::error_of(saved)) return record_rejection(*error);
    const auto& path = std::get<std::optional<std::string>>(saved);
    return path ? common::OrderedJson(*path) : common::OrderedJson(nullptr);
}

}  // namespace

storage::Result<std::optional<std::string>> save_artifact(NativeState& state, DialogProvider& dialogs,
                                                          const std::string& name, std::string_view bytes) {
    // Name and size are checked before any pool work starts, so bad input is refused without
    // showing the user a dialog.
    storage::Result<std::string> checked = storage::artifact_name(name);
    if (const StoreError* error = storage::error_of(checked)) return *error;
    if (!within_export_size(bytes.size())) return StoreError{codes::kInvalidInput, kBadSize};
    // The caller waits for the closure, so the references it holds outlive it.
    return on_blocking_pool<std::optional<std::string>>([&] { return ask_and_write(state, dialogs, name, bytes); },
                                                        codes::kWriteFailed);
}

storage::Result<std::string> check_binary_save_request(const std::map<std::string, std::string>& headers,
                                                       const std::string* raw_body) {
    auto header = headers.find(kArtifactNameHeader);
    // A missing, non-ASCII or overlong header gets the same answer. The length bound applies to
    // the Base64 text: 2048 characters decode to at most 1536 bytes.
    if (header == headers.end() || !visible_ascii(header->second) ||
        header->second.size() > kMaxArtifactNameHeaderBytes)
        return StoreError{codes::kInvalidInput, kNoName};
    // The name travels as Base64 because the header is held to visible ASCII, while a file name
    // may contain any Unicode letter.
    std::optional<std::string> name = common::base64_decode_strict(header->second);
    if (!name) return StoreError{codes::kInvalidInput, kBadName};
    if (!common::is_valid_utf8(*name)) return StoreError{codes::kInvalidInput, kNameNotUtf8};
    // The body pointer is null when the call carried JSON. The size is checked here as well as in
    // the shared save, so that a bad body gets the message about binary data.
    if (!raw_body || !within_export_size(raw_body->size())) return StoreError{codes::kInvalidInput, kBadBinaryBody};
    return std::move(*name);
}

Reply save_artifact_command(CommandContext& context) {
    std::string name = context.args().required<std::string>("name");
    std::vector<std::uint8_t> bytes = context.args().required<std::vector<std::uint8_t>>("bytes");
    auto state = context.state<NativeState>();
    // The view borrows the vector without a copy; the vector stays alive because the save waits
    // for its pool work before returning.
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return saved_answer(save_artifact(*state, context.dialogs(), name, view));
}

Reply save_artifact_binary_command(CommandContext& context) {
    storage::Result<std::string> name = check_binary_save_request(context.headers(), context.raw_body());
    // Must come before the state and body are used: only a passed check guarantees that the raw
    // body pointer dereferenced below is not null.
    if (const StoreError* error = storage::error_of(name)) return record_rejection(*error);
    auto state = context.state<NativeState>();
    // The body belongs to the call, which outlives this command's wait: no copy is needed.
    return saved_answer(save_artifact(*state, context.dialogs(), std::get<std::string>(name), *context.raw_body()));
}

Reply export_local_stl_command(CommandContext& context) {
    const std::string* body = context.raw_body();
    if (!body || body->empty() || body->size() > local_geometry::kMaxInputBytes) return text_rejection(kBadMeshBody);
    // Starts out as the failure, so the catch below has nothing to do: if the task throws, this
    // value is still in place.
    local_geometry::StlResult file = local_geometry::StlError{kStlTaskFailed};
    try {
        // get() waits for the task and rethrows its exception here. The wait also keeps the
        // captured body pointer valid.
        file = common::spawn_blocking([body] { return local_geometry::stl(*body); }).get();
    } catch (...) {
        // The writer ended abnormally (out of memory for the file): the fixed sentence above.
    }
    if (auto* error = std::get_if<local_geometry::StlError>(&file)) return text_rejection(std::move(error->text));
    return Bytes{std::get<std::string>(std::move(file))};
}

}  // namespace desktop
