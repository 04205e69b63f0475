// The project journal: one file per project and revision, and recovery of the newest entry of
// each project from whatever else the folder holds.
#include "storage/journal.hpp"
#include "storage/project_file.hpp"
#include "support/project_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using storage::ProjectJournal;
using testing_support::kOtherProjectId;
using testing_support::kProjectId;
using testing_support::names_in;
using testing_support::project;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::value_of;
using testing_support::write_file;

// Flattens a recovery into one "id@revision time" string per project, so a test compares ids,
// revisions, times and their order in a single check.
std::vector<std::string> recovered(const ProjectJournal& journal) {
    std::vector<std::string> out;
    // Named so that it outlives the loop, whatever value_of hands back from it.
    const storage::Result<std::vector<common::Json>> result = journal.recover();
    for (const common::Json& p : value_of(result))
        out.push_back(p["id"].get<std::string>() + "@" + std::to_string(p["revision"].get<std::uint64_t>()) + " " +
                      p["updatedAt"].get<std::string>());
    return out;
}

TEST(ProjectJournal, OneFilePerRevisionInTheProjectFileForm) {
    TempDir root;
    const ProjectJournal journal = value_of(ProjectJournal::open(root / "data"));  // parents are created
    // Revision 4 is saved twice: the repeat has to succeed too, and the listing below then shows
    // two files, not three.
    for (std::uint64_t revision : {3, 4, 4}) ASSERT_EQ(journal.checkpoint(project(kProjectId, revision)), std::nullopt);
    EXPECT_EQ(names_in(journal.folder()), (std::vector<std::string>{kProjectId + "-3.kvrproj", kProjectId + "-4.kvrproj"}));
    // project() without arguments has to match kProjectId at revision 3, since the stored bytes
    // are compared with its project_text form.
    EXPECT_EQ(read_file(journal.folder() / (kProjectId + "-3.kvrproj")),
              std::get<std::string>(storage::project_text(project())));

    // A project that fails validation must leave nothing behind: the error comes back and the
    // count stays at 2, with no file for revision 5.
    common::Json bad = project(kProjectId, 5);
    bad["unit"] = "cm";
    EXPECT_EQ(journal.checkpoint(bad), storage::StoreError("INVALID_PROJECT", "Đơn vị hoặc sản phẩm không được hỗ trợ."));
    EXPECT_EQ(names_in(journal.folder()).size(), 2u);
}

TEST(ProjectJournal, FolderThatCannotBeCreated) {
    TempDir root;
    // A plain file already holds the name that open() needs for its folder under this root, so the
    // folder can't be made and open() has to return an error instead of a journal.
    write_file(root / "journal", "a file where the folder should be");
    storage::Result<ProjectJournal> journal = ProjectJournal::open(root.path());
    ASSERT_NE(storage::error_of(journal), nullptr);
    EXPECT_EQ(storage::error_of(journal)->code, "WRITE_FAILED");
}

TEST(ProjectJournal, RecoveryKeepsTheNewestEntryOfEachProject) {
    const std::string early = "2024-05-01T08:30:00Z", late = "2024-05-02T08:30:00Z";
    struct Case {
        const char* name;
        std::vector<common::Json> files;
        std::vector<std::string> expected;
    };
    // Time decides first and revision only breaks ties: 9 beats 7 when both are early, but 7 wins
    // once it is the later one. The last case writes kProjectId first yet expects kOtherProjectId
    // first, so the order comes from the ids and not from the order of writing.
    const std::vector<Case> cases = {
        {"same time: the larger revision", {project(kProjectId, 7, early), project(kProjectId, 9, early)},
         {kProjectId + "@9 " + early}},
        {"a newer time beats a larger revision", {project(kProjectId, 7, late), project(kProjectId, 9, early)},
         {kProjectId + "@7 " + late}},
        {"two projects in id order", {project(kProjectId, 1, early), project(kOtherProjectId, 2, early)},
         {kOtherProjectId + "@2 " + early, kProjectId + "@1 " + early}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or entries of the previous case would be recovered as well.
        TempDir root;
        const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));
        for (const common::Json& p : c.files) ASSERT_EQ(journal.checkpoint(p), std::nullopt);
        EXPECT_EQ(recovered(journal), c.expected) << c.name;
    }
}

TEST(ProjectJournal, RecoveryPassesOverWhatIsNotAValidJournalFile) {
    TempDir root;
    const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));
    // An empty folder is a success with no entries, unlike the missing folder tested further down.
    EXPECT_EQ(recovered(journal), std::vector<std::string>{});
    ASSERT_EQ(journal.checkpoint(project(kProjectId, 2)), std::nullopt);

    // Newer than the saved revision 2 by both time and revision, so if one of the bad copies below
    // were accepted, kProjectId would come back as @8.
    const std::string newer = std::get<std::string>(storage::project_text(project(kProjectId, 8, "2030-01-01T00:00:00Z")));
    write_file(journal.folder() / (kProjectId + "-8.KVRPROJ"), newer);  // the extension's case must match
    write_file(journal.folder() / (kProjectId + "-8.json"), newer);
    write_file(journal.folder() / "truncated.kvrproj", newer.substr(0, newer.size() / 2));
    // Swaps the seven characters of the first "#FFFFFF" for "#FFFFFG". The text still parses as
    // JSON, so only the check of the project's values can refuse it.
    write_file(journal.folder() / "edited.kvrproj", newer.substr(0, newer.find("#FFFFFF")) + "#FFFFFG" +
                                                        newer.substr(newer.find("#FFFFFF") + 7));
    // The name before the extension plays no part: this file is recovered, with its id and
    // revision taken from the contents.
    write_file(journal.folder() / "any name at all.kvrproj",
               std::get<std::string>(storage::project_text(project(kOtherProjectId, 1))));
    ::mkdir((journal.folder() / "folder.kvrproj").c_str(), 0700);
    EXPECT_EQ(recovered(journal),
              (std::vector<std::string>{kOtherProjectId + "@1 2024-05-01T08:30:00Z", kProjectId + "@2 2024-05-01T08:30:00Z"}));
}

TEST(ProjectJournal, RecoveryOfAMissingFolder) {
    TempDir root;
    const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));
    // remove() deletes a directory only when it is empty, which holds here because nothing has
    // been checkpointed. The folder goes after open(), so it is recover() that meets the error.
    std::filesystem::remove(journal.folder());
    storage::Result<std::vector<common::Json>> result = journal.recover();
    ASSERT_NE(storage::error_of(result), nullptr);
    EXPECT_EQ(*storage::error_of(result), storage::StoreError("READ_FAILED", "No such file or directory"));
}

}  // namespace
