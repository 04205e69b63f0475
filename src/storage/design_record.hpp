#pragma once
// The envelope of a design record as the native store checks it. What the document holds is the
// page's business; only the keys below are read, every other key is kept as sent.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace storage::designs {

inline constexpr std::size_t kMaxRecordBytes = 12'582'912;  // 12 MiB, serialised
inline constexpr std::size_t kMaxNameBytes = 720;

inline constexpr const char* kInvalidRecord = "Thiết kế không hợp lệ.";
inline constexpr const char* kTooLarge = "Thiết kế vượt 12 MB.";
inline constexpr const char* kBadKey = "Mã thiết kế không hợp lệ.";

// "maker", "text" or "manufacturing", exactly.
bool is_kind(std::string_view kind);

// The envelope check: kind, id, revision, name, document and updatedAt.
Status valid(const common::Json& record);

// JSON equality in which an integer never equals a number written with a fraction or exponent
// (the library's own == says 3 == 3.0).
bool same_json(const common::Json& a, const common::Json& b);

// {id, kind, name, revision, updatedAt} of a record that passed `valid`.
common::Json summary(const common::Json& record);

// The kind and id a design file is named after.
struct DesignKey {
    std::string kind;
    std::string id;
    bool operator==(const DesignKey&) const = default;
};

// A kind and a hyphenated UUID: the only arguments that may become a file name.
bool is_design_key(std::string_view kind, std::string_view id);

// "{kind}-{id}.json"; the key must pass `is_design_key`.
std::string file_name(const DesignKey& key);

// The key of a name "{kind}-{uuid}.json"; nothing for any other name (temporary files of the
// crash-safe replacement included).
std::optional<DesignKey> key_of_file_name(std::string_view name);

// Whether the record's own kind and id are the ones its file is named after.
bool record_matches(const common::Json& record, const DesignKey& key);

}  // namespace storage::designs
