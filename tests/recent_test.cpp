// The recent-projects index as another program sees it: the sqlite3 tool reads the schema and
// the rows, and a database that tool holds locked makes an update wait and then give up without
// costing the journal its file.
#include "storage/journal.hpp"
#include "storage/recent.hpp"
#include "support/process.hpp"
#include "support/project_fixtures.hpp"
#include "support/sqlite_lock.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <future>

namespace {

using storage::ProjectJournal;
using testing_support::kOtherProjectId;
using testing_support::kProjectId;
using testing_support::project;
using testing_support::TempDir;
using testing_support::value_of;

// A run that fails is recorded as a test failure and yields an empty string, so the caller's
// comparison still runs and fails too.
std::string sqlite(const TempDir& root, const std::string& command) {
    std::optional<std::string> out =
        test_support::run_capture({"sqlite3", "-separator", "|", (root / "recent.sqlite").string(), command});
    EXPECT_TRUE(out.has_value()) << command;
    return out.value_or("");
}

// Sorted by project id, so the expected text does not depend on the order of insertion.
std::string rows(const TempDir& root) {
    return sqlite(root, "SELECT project_id,path,revision,updated_at FROM projects ORDER BY project_id");
}

TEST(RecentProjects, TheSqliteToolReadsTheSchemaAndTheRows) {
    TempDir root;
    const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));
    const std::string journal_file = (journal.folder() / (kProjectId + "-4.kvrproj")).string();

    // Three checkpoints of one project leave a single row, because the project id is the primary
    // key; repeating revision 4 is accepted.
    for (std::uint64_t revision : {3, 4, 4}) ASSERT_EQ(journal.checkpoint(project(kProjectId, revision)), std::nullopt);
    EXPECT_EQ(sqlite(root, ".schema"),
              "CREATE TABLE projects(project_id TEXT PRIMARY KEY,path TEXT NOT NULL,revision INTEGER NOT NULL,"
              "updated_at TEXT NOT NULL);\n");
    EXPECT_EQ(rows(root), kProjectId + "|" + journal_file + "|4|2024-05-01T08:30:00Z\n");

    // A save of the same revision points the row at the user's file; an older checkpoint changes nothing.
    ASSERT_EQ(journal.record_saved(project(kProjectId, 4), "/home/an/Móc \xFF.kvrproj"), std::nullopt);
    // The later date does not help: the revision decides, and 3 is below the stored 4.
    ASSERT_EQ(journal.checkpoint(project(kProjectId, 3, "2030-01-01T00:00:00Z")), std::nullopt);
    ASSERT_EQ(journal.checkpoint(project(kOtherProjectId, 1)), std::nullopt);
    // The other project's id sorts first. In the saved path the byte FF is not valid UTF-8 and is
    // stored as the replacement character, bytes EF BF BD.
    EXPECT_EQ(rows(root), kOtherProjectId + "|" + (journal.folder() / (kOtherProjectId + "-1.kvrproj")).string() +
                              "|1|2024-05-01T08:30:00Z\n" + kProjectId +
                              "|/home/an/Móc \xEF\xBF\xBD.kvrproj|4|2024-05-01T08:30:00Z\n");
}

TEST(RecentProjects, UnavailableIndexFailsTheSaveRecordButNotTheCheckpoint) {
    TempDir root;
    std::filesystem::create_directory(root / "recent.sqlite");  // a folder where the database should be
    const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));

    testing::internal::CaptureStderr();
    // For a checkpoint the index is optional: the journal file is written, the index failure goes
    // to stderr and the result is still success.
    EXPECT_EQ(journal.checkpoint(project()), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recent project index unavailable: unable to open database file\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(journal.folder() / (kProjectId + "-3.kvrproj")));

    // Here the same failure is returned to the caller instead of being just logged.
    EXPECT_EQ(journal.record_saved(project(), "/home/an/a.kvrproj"),
              storage::StoreError("WRITE_FAILED", "unable to open database file"));
}

TEST(RecentProjects, ALinkInPlaceOfTheIndexIsNotWrittenThrough) {
    // Two kinds of link: following the first would change a foreign database, following the second
    // would create a new file outside the data root.
    struct Case {
        const char* name;
        bool target_exists;
    } cases[] = {{"link to a database outside", true}, {"link to a missing file outside", false}};
    for (const Case& c : cases) {
        TempDir root, outside;
        const std::filesystem::path target = outside / "elsewhere.sqlite";
        if (c.target_exists) {
            // A valid index of another data root: the link's target would take the row.
            const ProjectJournal other = value_of(ProjectJournal::open(outside.path()));
            ASSERT_EQ(other.checkpoint(project(kOtherProjectId, 1)), std::nullopt);
            // The finished index is moved to the name the link points at, so the target is a real
            // database with a matching schema.
            std::filesystem::rename(outside / "recent.sqlite", target);
        }
        std::filesystem::create_symlink(target, root / "recent.sqlite");
        // Kept to compare byte for byte, which also shows changes that a query of the rows would
        // miss.
        const std::string before = c.target_exists ? testing_support::read_file(target) : "";
        const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));

        testing::internal::CaptureStderr();
        EXPECT_EQ(journal.checkpoint(project()), std::nullopt) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(journal.record_saved(project(), "/home/an/a.kvrproj"),
                  storage::StoreError("WRITE_FAILED", "unable to open database file"))
            << c.name;
        // A link to a missing file must leave it missing, as opening a database through the link
        // could otherwise create it.
        EXPECT_EQ(std::filesystem::exists(target), c.target_exists) << c.name;
        if (c.target_exists) {
            EXPECT_EQ(testing_support::read_file(target), before) << c.name;
        }
        // The link itself stays too; it is neither removed nor replaced by a new database.
        EXPECT_TRUE(std::filesystem::is_symlink(root / "recent.sqlite")) << c.name;
    }
}

TEST(RecentProjects, ALockedDatabaseIsWaitedForThenGivenUp) {
    TempDir root;
    const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));
    ASSERT_EQ(journal.checkpoint(project(kProjectId, 3)), std::nullopt);

    testing_support::SqliteLockHolder holder(root / "recent.sqlite");
    // Makes sure the lock is really held before the checkpoint starts, or the update would simply
    // succeed.
    ASSERT_TRUE(holder.holds(root / "recent.sqlite"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(journal.checkpoint(project(kProjectId, 4)), std::nullopt);  // after the 5 s busy time-out
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recent project index unavailable: database is locked\n");
    EXPECT_TRUE(testing_support::database_locked(root / "recent.sqlite"));  // held all along
    EXPECT_TRUE(std::filesystem::is_regular_file(journal.folder() / (kProjectId + "-4.kvrproj")));
    holder.release();
    // Read after the release, since the tool would meet the same lock. The row stays at revision 3
    // although the journal already holds revision 4, so the index can lag behind the journal.
    EXPECT_EQ(rows(root), kProjectId + "|" + (journal.folder() / (kProjectId + "-3.kvrproj")).string() +
                              "|3|2024-05-01T08:30:00Z\n");
}

TEST(RecentProjects, ALockReleasedWithinTheTimeOutIsWaitedOut) {
    TempDir root;
    const ProjectJournal journal = value_of(ProjectJournal::open(root.path()));
    ASSERT_EQ(journal.checkpoint(project(kProjectId, 3)), std::nullopt);

    testing_support::SqliteLockHolder holder(root / "recent.sqlite");
    ASSERT_TRUE(holder.holds(root / "recent.sqlite"));
    const std::filesystem::path journal_file = journal.folder() / (kProjectId + "-4.kvrproj");
    testing::internal::CaptureStderr();
    // The checkpoint blocks on the lock while this thread has to release it, so it needs its own
    // thread. A deferred launch would not start before get(), and the loop below would wait
    // forever for the journal file.
    auto checkpoint = std::async(std::launch::async, [&] { return journal.checkpoint(project(kProjectId, 4)); });
    // The journal file is written before the index is opened: once it is there, the update is on
    // its way to the lock. A database that did not wait would have given up before the release.
    while (!std::filesystem::exists(journal_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Long enough for the update to reach the lock, yet far below the 5 s time-out, so the release
    // comes while it is still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    holder.release();
    // get() joins the checkpoint before the captured stderr is read, so a late message could not
    // be missed.
    EXPECT_EQ(checkpoint.get(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Unlike after a time-out, the row has moved on to revision 4 and points at its journal file.
    EXPECT_EQ(rows(root), kProjectId + "|" + journal_file.string() + "|4|2024-05-01T08:30:00Z\n");
}

}  // namespace
