#pragma once
// Project files (".kvrproj"): the normalised project as JSON with two-space indentation and sorted
// keys. Any formatting is read back, as long as the file is at most 2 MiB and passes validation.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace storage {

inline constexpr std::size_t kMaxProjectBytes = 2'097'152;  // 2 MiB
inline constexpr const char* kProjectExtension = "kvrproj";

// The file's text of a normalised project; WRITE_FAILED with the writer's text if it cannot be written.
Result<std::string> project_text(const common::Json& normalised);

// Reads, parses and validates one file. Links are followed: the user may pick one in a dialog.
Result<common::Json> read_project(const std::filesystem::path& path);

// Validates, then replaces the file crash-safely with the normalised form. Nothing is written
// when the project is refused.
Status replace_project(const std::filesystem::path& path, const common::Json& project);

}  // namespace storage
