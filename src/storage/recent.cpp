/*
 * Writes one project's row to the SQLite index in a single call: open, create the table if needed,
 * prepare, bind and step. A failing SQLite open, prepare or step ends the call with an error text.
 * The owners release the statement before the connection, because locals are destroyed in reverse
 * order.
 */
#include "storage/recent.hpp"

#include "common/utf8.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <memory>

namespace storage::recent {
namespace {

// `sqlite3_close_v2` puts off the closing while a statement is still open, where `sqlite3_close`
// would refuse.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// SQLite's own text of the connection's last failure.
std::string error_text(sqlite3* db) { return sqlite3_errmsg(db); }

}  // namespace

std::optional<std::string> record(const std::filesystem::path& root, const common::Json& project,
                                  const std::filesystem::path& path) {
    const std::string file = (root / kFileName).string();
    sqlite3* raw = nullptr;
    // The index is the application's own file: a link put in its place (perhaps to a file outside
    // the data root) is refused rather than written through.
    int rc = sqlite3_open_v2(file.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                                 SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    // Owned before `rc` is looked at: a failed open usually still gives a handle, which has to be
    // closed and holds the error text.
    std::unique_ptr<sqlite3, CloseDb> db(raw);
    if (!db) return sqlite3_errstr(rc);  // not even a handle: out of memory
    if (rc != SQLITE_OK) return error_text(db.get());
    sqlite3_extended_result_codes(db.get(), 1);
    // Set before the first statement, so creating the table also waits for a busy database.
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    if (sqlite3_exec(db.get(), kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) return error_text(db.get());

    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), kUpsert, -1, &raw_statement, nullptr) != SQLITE_OK)
        return error_text(db.get());
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);

    const std::string id = project.at("id").get<std::string>();
    // A POSIX path may hold bytes that are not UTF-8, but the column holds text.
    const std::string where = common::lossy_utf8(path.string());
    const std::string updated_at = project.at("updatedAt").get<std::string>();
    const auto revision = static_cast<sqlite3_int64>(project.at("revision").get<std::uint64_t>());
    // Parameters count from 1, matching ?1 to ?4 in the statement. SQLITE_TRANSIENT makes SQLite
    // take its own copy of the bytes.
    sqlite3_bind_text(statement.get(), 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 2, where.c_str(), static_cast<int>(where.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 3, revision);
    sqlite3_bind_text(statement.get(), 4, updated_at.c_str(), static_cast<int>(updated_at.size()), SQLITE_TRANSIENT);
    // An older revision also ends in SQLITE_DONE: revision 5 against a stored 7 changes nothing
    // and counts as success.
    if (sqlite3_step(statement.get()) != SQLITE_DONE) return error_text(db.get());
    return std::nullopt;
}

}  // namespace storage::recent
