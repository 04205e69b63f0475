#pragma once
// The native store of the design library: one file designs/{kind}-{id}.json under the data root
// per design, replaced whole on every checkpoint. Only the record's envelope is checked here.
#include "common/json.hpp"
#include "desktop/native_state.hpp"
#include "storage/design_record.hpp"
#include "storage/error.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace storage::designs {

inline constexpr std::size_t kMaxListed = 500;

std::filesystem::path folder(const std::filesystem::path& root);

// Checks the record and replaces its file. A failed checkpoint leaves the previous file as it was.
Status checkpoint(const std::filesystem::path& root, const common::Json& record);

// Summaries of the stored records, newest `updatedAt` text first, at most 500. Only regular files
// named "{kind}-{uuid}.json" whose record carries that kind and id are listed; anything else in the
// folder (a temporary file left by a crash, a FIFO, a link, a folder) is passed over.
Result<common::Json> list(const std::filesystem::path& root);

// The stored record of one design, as stored. The kind and id are checked before they become a
// file name, and the record found must carry them.
Result<common::Json> load(const std::filesystem::path& root, const std::string& kind, const std::string& id);

// One file, read and checked: a regular file of at most 12 MiB holding a valid record.
Result<common::Json> read(const std::filesystem::path& path);

}  // namespace storage::designs

namespace storage {

// The work of the commands `checkpoint_design` (under the write lock; answers JSON null),
// `list_designs` and `load_design`, as their tasks run it on the blocking pool.
Result<common::Json> checkpoint_design(desktop::NativeState& state, const common::Json& record);
Result<common::Json> list_designs(desktop::NativeState& state);
Result<common::Json> load_design(desktop::NativeState& state, const std::string& kind, const std::string& id);

}  // namespace storage
