#pragma once
// The one check every text-keychain project passes wherever it comes from (the page, a user's
// file, the journal). It answers the normalised project: exactly the known keys, the name and the
// text trimmed and in NFC, everything else as given.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <cstddef>
#include <cstdint>

namespace storage::validation {

inline constexpr std::uint64_t kMaxRevision = 9'007'199'254'740'991;  // 2^53 - 1: exact in the page's numbers
inline constexpr std::size_t kMaxNameChars = 80;
inline constexpr std::size_t kMaxTextChars = 40;

// The first rule the project breaks answers; the argument is never changed.
Result<common::Json> validate_project(const common::Json& project);

}  // namespace storage::validation
