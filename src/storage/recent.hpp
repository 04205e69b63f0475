#pragma once
// The recent-projects index: one SQLite table in "recent.sqlite" under the data root that says,
// per project, which file holds its latest known revision. It is only ever written.
#include "common/json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace storage::recent {

inline constexpr const char* kFileName = "recent.sqlite";
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS projects(project_id TEXT PRIMARY KEY,path TEXT NOT NULL,revision INTEGER NOT "
    "NULL,updated_at TEXT NOT NULL);";
// Keeps the row of the highest revision; an equal revision replaces the path, so a save after a
// checkpoint of the same revision points at the user's file.
inline constexpr const char* kUpsert =
    "INSERT INTO projects(project_id,path,revision,updated_at) VALUES(?1,?2,?3,?4) ON CONFLICT(project_id) DO "
    "UPDATE SET path=excluded.path,revision=excluded.revision,updated_at=excluded.updated_at WHERE "
    "excluded.revision>=projects.revision";

// Records that `path` holds `project` (normalised). Each call opens its own connection and closes
// it; another process holding the database is waited for up to the busy time-out. Answers the
// database's error text on failure.
std::optional<std::string> record(const std::filesystem::path& root, const common::Json& project,
                                  const std::filesystem::path& path);

}  // namespace storage::recent
