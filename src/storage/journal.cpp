/*
 * Keeps a file for each project id and revision, and finds the latest state of each project from
 * those files. A checkpoint validates, writes the file and then updates the recent-projects index.
 * Recovery reads the folder alone and never the index, which is why the two treat index failures
 * as minor. A journal is obtained through `open`, which creates the folder that the other methods
 * expect.
 */
#include "storage/journal.hpp"

#include "storage/project_file.hpp"
#include "storage/recent.hpp"
#include "storage/validation.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

namespace storage {
namespace {

const std::string& text_at(const common::Json& project, const char* key) {
    return project.at(key).get_ref<const std::string&>();
}

std::uint64_t revision_of(const common::Json& project) { return project.at("revision").get<std::uint64_t>(); }

// Whether `later`, read after `kept`, is the newer entry of the same project: a larger
// `updatedAt` text (bytes compared), or the same text and a larger revision.
bool replaces(const common::Json& later, const common::Json& kept) {
    // The text outranks the revision: a later `updatedAt` with revision 6 beats an earlier one
    // with revision 7. On a full tie the entry read first stays.
    const std::string& a = text_at(later, "updatedAt");
    const std::string& b = text_at(kept, "updatedAt");
    if (a != b) return a > b;
    return revision_of(later) > revision_of(kept);
}

}  // namespace

void report_index_unavailable(const std::string& database_text) {
    // Written by length, not as a format string, so a percent sign in the database's text comes
    // out as it is.
    std::string line = kIndexUnavailable + database_text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

Result<ProjectJournal> ProjectJournal::open(const std::filesystem::path& root) {
    ProjectJournal journal(root);
    std::error_code ec;
    std::filesystem::create_directories(journal.folder(), ec);
    if (ec) return StoreError{codes::kWriteFailed, ec.message()};
    return journal;
}

// Id "abc" at revision 7 gives "abc-7.kvrproj". The project must have passed validation, since
// both values are taken unchecked.
std::filesystem::path ProjectJournal::file_of(const common::Json& normalised) const {
    return folder() / (text_at(normalised, "id") + "-" + std::to_string(revision_of(normalised)) + "." +
                       kProjectExtension);
}

Status ProjectJournal::checkpoint(const common::Json& project) const {
    Result<common::Json> normalised = validation::validate_project(project);
    if (const StoreError* error = error_of(normalised)) return *error;
    const common::Json& checked = std::get<common::Json>(normalised);
    const std::filesystem::path file = file_of(checked);
    // The file goes before the index, so a failed write leaves the index untouched and not
    // pointing at a revision that was never stored.
    if (Status written = replace_project(file, checked)) return written;
    if (std::optional<std::string> failure = recent::record(root_, checked, file)) report_index_unavailable(*failure);
    return std::nullopt;
}

Status ProjectJournal::record_saved(const common::Json& normalised, const std::filesystem::path& saved) const {
    // Here an index failure is returned, unlike in `checkpoint`, so the caller can decide what it
    // means for the save.
    if (std::optional<std::string> failure = recent::record(root_, normalised, saved))
        return StoreError{codes::kWriteFailed, *failure};
    return std::nullopt;
}

Result<std::vector<common::Json>> ProjectJournal::recover() const {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder(), ec);
    if (ec) return StoreError{codes::kReadFailed, ec.message()};
    std::map<std::string, common::Json> newest;  // ordered by the id's bytes
    const std::string extension = std::string(".") + kProjectExtension;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // the listing failed midway: recover what it gave
        // `extension()` includes the dot, hence the one put before the constant.
        if (it->path().extension() != extension) continue;
        Result<common::Json> read = read_project(it->path());
        if (error_of(read)) continue;
        common::Json& project = std::get<common::Json>(read);
        // Grouped by the id inside the record, not by the file name. The project is copied only if
        // the id is new; otherwise it stays intact for the comparison below.
        auto [kept, inserted] = newest.try_emplace(text_at(project, "id"), project);
        if (!inserted && replaces(project, kept->second)) kept->second = std::move(project);
    }
    std::vector<common::Json> projects;
    projects.reserve(newest.size());
    for (auto& [id, project] : newest) projects.push_back(std::move(project));
    return projects;
}

}  // namespace storage
