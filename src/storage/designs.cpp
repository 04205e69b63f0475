/*
 * Keeps each design in a JSON file of its own and checks records on the way in and on the way out.
 * A checkpoint validates, serialises and measures the record before it replaces the file. Loading
 * and listing share one reader, which bounds, parses and validates, and both then compare the
 * record with the key its file name stands for. These functions take the data root and share no
 * state; the wrappers at the end take the root from the native state, and of them the checkpoint
 * alone runs under the write lock.
 */
#include "storage/designs.hpp"

#include "storage/atomic_file.hpp"
#include "storage/regular_file.hpp"
#include "storage/write_lock.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace storage::designs {
namespace {

StoreError read_failed(int error_number) { return {codes::kReadFailed, system_text(error_number)}; }

// The reference points into `summary`, which must outlive it and hold `updatedAt` as a string.
const std::string& updated_at(const common::Json& summary) {
    return summary.at("updatedAt").get_ref<const std::string&>();
}

}  // namespace

std::filesystem::path folder(const std::filesystem::path& root) { return root / "designs"; }

Status checkpoint(const std::filesystem::path& root, const common::Json& record) {
    // Must come first: the kind and id fetched below without further checks become the file name.
    if (Status invalid = valid(record)) return invalid;
    std::error_code ec;
    std::filesystem::create_directories(folder(root), ec);
    if (ec) return StoreError{codes::kWriteFailed, ec.message()};
    std::string bytes;
    try {
        bytes = common::dump_compact(record);
    } catch (const std::exception& e) {
        return StoreError{codes::kWriteFailed, e.what()};
    }
    // Serialised bytes are what `read` measures too, so the limit agrees in both directions:
    // exactly 12,582,912 bytes pass, one more is refused.
    if (bytes.size() > kMaxRecordBytes) return StoreError{codes::kInvalidDesign, kTooLarge};
    DesignKey key{record.at("kind").get<std::string>(), record.at("id").get<std::string>()};
    return atomic_file::replace(folder(root) / file_name(key), bytes);
}

Result<common::Json> read(const std::filesystem::path& path) {
    auto opened = RegularFile::open(path);
    if (auto* fault = std::get_if<OpenFault>(&opened)) return read_failed(fault->error_number);
    auto& file = std::get<RegularFile>(opened);
    std::string bytes;
    // At most one byte over the limit is read, so a 20 MiB file gives 12,582,913 bytes and fails
    // the next check without being held whole.
    if (int error = file.read_at_most(kMaxRecordBytes, bytes)) return read_failed(error);
    if (bytes.size() > kMaxRecordBytes) return StoreError{codes::kInvalidDesign, kTooLarge};
    common::JsonParseResult parsed = common::parse_json_strict(bytes);
    if (!parsed.value) return StoreError{codes::kInvalidDesign, parsed.error};
    if (Status invalid = valid(*parsed.value)) return *invalid;
    return std::move(*parsed.value);
}

Result<common::Json> load(const std::filesystem::path& root, const std::string& kind, const std::string& id) {
    if (!is_design_key(kind, id)) return StoreError{codes::kInvalidDesign, kBadKey};
    DesignKey key{kind, id};
    Result<common::Json> record = read(folder(root) / file_name(key));
    if (error_of(record)) return record;
    // A valid design copied under another design's file name passes `read`; this comparison keeps
    // it from being answered as that other design.
    if (!record_matches(std::get<common::Json>(record), key)) return StoreError{codes::kInvalidDesign, kInvalidRecord};
    return record;
}

Result<common::Json> list(const std::filesystem::path& root) {
    const std::filesystem::path dir = folder(root);
    std::error_code ec;
    std::filesystem::file_status dir_status = std::filesystem::status(dir, ec);
    if (ec || !std::filesystem::exists(dir_status)) return common::Json::array();  // no designs saved yet

    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return StoreError{codes::kReadFailed, ec.message()};
    std::vector<common::Json> summaries;
    // A failed step ends the loop, and the summaries gathered so far are still answered.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        // Looks at the entry itself, so a link to a regular file does not count as one.
        std::filesystem::file_status status = it->symlink_status(entry_ec);
        if (entry_ec || !std::filesystem::is_regular_file(status)) continue;
        std::optional<DesignKey> key = key_of_file_name(it->path().filename().string());
        if (!key) continue;
        // Reads and parses the full record, but only its summary outlives the iteration. One bad
        // file costs its own entry, not the list.
        Result<common::Json> record = read(it->path());
        if (error_of(record) || !record_matches(std::get<common::Json>(record), *key)) continue;
        summaries.push_back(summary(std::get<common::Json>(record)));
    }
    // Text order of the timestamps, bytes compared, newest first; ties keep the folder's order.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const common::Json& a, const common::Json& b) { return updated_at(a) > updated_at(b); });
    // Cut after sorting, so of 600 summaries the 100 with the oldest text are dropped.
    if (summaries.size() > kMaxListed) summaries.resize(kMaxListed);
    return common::Json(std::move(summaries));
}

}  // namespace storage::designs

namespace storage {

Result<common::Json> checkpoint_design(desktop::NativeState& state, const common::Json& record) {
    Status written = with_write_lock(state, [&] { return designs::checkpoint(state.root, record); });
    if (written) return *written;
    return common::Json(nullptr);
}

// Takes no write lock; reading relies on a checkpoint replacing a file whole instead of rewriting
// it in place.
Result<common::Json> list_designs(desktop::NativeState& state) { return designs::list(state.root); }

Result<common::Json> load_design(desktop::NativeState& state, const std::string& kind, const std::string& id) {
    return designs::load(state.root, kind, id);
}

}  // namespace storage
