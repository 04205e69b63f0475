#pragma once
// Which file names the page may propose for an export.
#include "storage/error.hpp"

#include <cstddef>
#include <string>

namespace storage {

inline constexpr std::size_t kMaxExportNameBytes = 180;

// The name unchanged (case and spaces as written), or why it is refused.
Result<std::string> artifact_name(const std::string& name);

}  // namespace storage
