#pragma once
// The project journal: every checkpointed or saved revision of a project is also kept as
// journal/{id}-{revision}.kvrproj under the data root, so that the latest state of every project
// can be brought back after a crash, saved to a file of the user's or not. Nothing deletes
// journal files. Each journal write and each save also updates the recent-projects index.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace storage {

inline constexpr const char* kIndexUnavailable = "Recent project index unavailable: ";

class ProjectJournal {
public:
    // Creates the journal folder with any missing parents; built per command.
    static Result<ProjectJournal> open(const std::filesystem::path& root);

    std::filesystem::path folder() const { return root_ / "journal"; }
    std::filesystem::path file_of(const common::Json& normalised) const;

    // Validates and writes the journal file of the project's revision (replacing one of the same
    // revision), then updates the index. An index failure is printed to standard error, and the
    // checkpoint still succeeds: the journal file is what recovery reads.
    Status checkpoint(const common::Json& project) const;

    // Points the index at the user's file; WRITE_FAILED with the database's text on failure.
    Status record_saved(const common::Json& normalised, const std::filesystem::path& saved) const;

    // The newest valid journal entry of every project, ordered by id. Files that do not read or
    // validate are passed over.
    Result<std::vector<common::Json>> recover() const;

private:
    explicit ProjectJournal(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

// The line printed when the index could not be updated, line break included.
void report_index_unavailable(const std::string& database_text);

}  // namespace storage
