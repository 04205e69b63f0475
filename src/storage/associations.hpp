#pragma once
// The run's map between project identifiers and files: projects opened and waiting for the page
// to accept them, and the paths projects were saved to. It lets a second save go to the same file
// without asking again, and makes sure that a file becomes a project's file only once the page
// has taken exactly the project that was read from it. Never written to disk.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace storage::associations {

struct PendingOpen {
    common::Json project;  // normalised, as read from the file
    std::filesystem::path path;
};

// The callers hold `NativeState::associations` around every operation.
struct FileAssociations {
    std::map<std::string, PendingOpen> pending;
    std::map<std::string, std::filesystem::path> saved;

    bool empty() const { return pending.empty() && saved.empty(); }

    std::optional<std::filesystem::path> path(const std::string& id) const;
    // Replaces an earlier saved path of the id.
    void set_saved(const std::string& id, std::filesystem::path file);
    // Replaces an earlier pending file of the same id.
    void stage(const common::Json& normalised, std::filesystem::path file);
    // Makes the pending file of the project's id its saved path, if the page's project is the one
    // that was read from it. A refused project leaves the file pending.
    Status accept(const common::Json& normalised);
};

// Equality of JSON values as the page sees them: the same types and values at every depth, any
// key order, and numbers compared by value, because the page has no integer type of its own:
// a file's 50.0 comes back as 50.
bool same_json(const common::Json& a, const common::Json& b);

}  // namespace storage::associations
