// The design store on disk: exact file bytes, limits, listing and loading, and the folder
// contents a listing must pass over.
#include "storage/designs.hpp"
#include "support/design_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

using testing_support::design_record;
using testing_support::kDesignId;
using testing_support::names_in;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace designs = storage::designs;

// The three errors share one code and differ in their text, so the tests compare the whole error.
// The first is for the content of a record, the second for its size, and the third for a kind or
// id given to load.
const storage::StoreError kInvalid("INVALID_DESIGN", "Thiết kế không hợp lệ.");
const storage::StoreError kTooLarge("INVALID_DESIGN", "Thiết kế vượt 12 MB.");
const storage::StoreError kBadKey("INVALID_DESIGN", "Mã thiết kế không hợp lệ.");

// Makes a valid version 4 id that ends in n, padded with zeros to twelve digits: 7 gives
// ...000000000007. The text is 36 characters long and fits the buffer. A negative n would put a
// minus sign among the digits and spoil the id.
std::string id_number(int n) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012d", n);
    return buffer;
}

// The path is spelled out here instead of being asked from the store, so a change of the folder or
// of the naming scheme shows up as a failure.
std::filesystem::path design_path(const TempDir& root, const std::string& kind, const std::string& id) {
    return root / "designs" / (kind + "-" + id + ".json");
}

// Lists the designs and hands back the array. On an error the message is reported first; std::get
// then throws because the result holds no JSON, which ends the test.
common::Json listed(const TempDir& root) {
    storage::Result<common::Json> result = designs::list(root.path());
    if (const auto* error = storage::error_of(result)) ADD_FAILURE() << error->message;
    return std::get<common::Json>(result);
}

TEST(DesignStore, FileIsCompactJsonWithSortedKeys) {
    TempDir root;
    // The page's own key order, spacing and a nested document must not survive.
    common::Json record = parse(R"({
        "updatedAt": "2024-05-01T08:30:00Z", "name": "Móc khóa \"mèo\"", "kind": "maker",
        "revision": 3, "id": ")" + kDesignId + R"(",
        "document": {"schemaVersion": 1, "revision": 3, "id": ")" + kDesignId + R"(",
                     "params": {"z": 1.5, "a": [true, null, "x"]}},
        "extra": {"b": 2, "a": 1}})");
    ASSERT_EQ(designs::checkpoint(root.path(), record), std::nullopt);
    // Keys are sorted at every depth, accented letters stay as raw UTF-8, and there is no space or
    // final newline. Keys the store does not know, such as extra and params, are kept.
    EXPECT_EQ(read_file(design_path(root, "maker", kDesignId)),
              R"({"document":{"id":")" + kDesignId + R"(","params":{"a":[true,null,"x"],"z":1.5},"revision":3,)"
              R"("schemaVersion":1},"extra":{"a":1,"b":2},"id":")" + kDesignId +
                  R"(","kind":"maker","name":"Móc khóa \"mèo\"","revision":3,"updatedAt":"2024-05-01T08:30:00Z"})");
    // The design file is alone in its folder, so no temporary file is left after a good write.
    EXPECT_EQ(names_in(root / "designs"), std::vector<std::string>{"maker-" + kDesignId + ".json"});

    storage::Result<common::Json> loaded = designs::load(root.path(), "maker", kDesignId);
    ASSERT_EQ(storage::error_of(loaded), nullptr);
    EXPECT_EQ(std::get<common::Json>(loaded), record);
}

TEST(DesignStore, SizeLimitOnWriteAndOnRead) {
    TempDir root;
    const auto path = design_path(root, "text", kDesignId);
    common::Json record = design_record("text");
    record["document"]["pad"] = "";
    // Measured with an empty pad, so the key, the quotes and the comma are already counted. Each p
    // then adds one byte, and kMaxRecordBytes - base of them land exactly on the limit.
    const std::size_t base = common::dump_compact(record).size();
    record["document"]["pad"] = std::string(designs::kMaxRecordBytes - base, 'p');
    ASSERT_EQ(common::dump_compact(record).size(), designs::kMaxRecordBytes);
    ASSERT_EQ(designs::checkpoint(root.path(), record), std::nullopt);
    const std::string at_limit = read_file(path);

    // One byte more than the record that was just accepted.
    record["document"]["pad"] = std::string(designs::kMaxRecordBytes - base + 1, 'p');
    EXPECT_EQ(designs::checkpoint(root.path(), record), kTooLarge);
    EXPECT_EQ(read_file(path), at_limit);  // the previous file stays
    ASSERT_EQ(storage::error_of(designs::load(root.path(), "text", kDesignId)), nullptr);

    // A file grown past the limit behind the store's back is refused on read.
    write_file(path, at_limit + " ");
    // The added space is legal after a JSON value, so the size alone can be the reason for this
    // refusal.
    EXPECT_EQ(*storage::error_of(designs::load(root.path(), "text", kDesignId)), kTooLarge);
}

TEST(DesignStore, ListingWithoutFolderIsEmptyAndCreatesNothing) {
    TempDir root;
    EXPECT_EQ(listed(root), common::Json::array());
    // Listing is a read: a missing designs folder counts as no designs, and the folder is not made
    // along the way.
    EXPECT_TRUE(names_in(root.path()).empty());
}

TEST(DesignStore, ListingOrdersByTimestampTextAndKeepsFiveHundred) {
    TempDir root;
    for (int i = 0; i < 501; ++i) {
        char stamp[40];
        // Each record is one second later than the one before. For i = 500 the stamp is 00:08:20,
        // since 500 / 60 is 8 and 20 seconds remain.
        std::snprintf(stamp, sizeof stamp, "2024-01-01T%02d:%02d:%02dZ", i / 3600, i / 60 % 60, i % 60);
        ASSERT_EQ(designs::checkpoint(root.path(), design_record("maker", id_number(i), stamp)), std::nullopt);
    }
    common::Json list = listed(root);
    ASSERT_EQ(list.size(), 500u);
    // Newest first: number 500 leads, and the cut at 500 entries falls on the oldest.
    EXPECT_EQ(list[0]["id"], id_number(500));
    EXPECT_EQ(list[499]["id"], id_number(1));  // the oldest, 0, is left out
    // An entry carries these five fields and leaves out the document, so a listing stays small
    // even when the designs are large.
    EXPECT_EQ(list[0], parse(R"({"id":")" + id_number(500) +
                             R"(","kind":"maker","name":"Móc khóa","revision":3,"updatedAt":"2024-01-01T00:08:20Z"})"));
}

TEST(DesignStore, OffsetsOrderAsTextNotAsInstants) {
    TempDir root;
    // 10:00+07:00 is 03:00Z, earlier than 05:00Z, yet its text sorts later.
    ASSERT_EQ(designs::checkpoint(root.path(), design_record("maker", id_number(1), "2024-01-01T05:00:00Z")),
              std::nullopt);
    ASSERT_EQ(designs::checkpoint(root.path(), design_record("text", id_number(2), "2024-01-01T10:00:00+07:00")),
              std::nullopt);
    common::Json list = listed(root);
    ASSERT_EQ(list.size(), 2u);
    // The text is compared character by character, and T10 sorts after T05. Designs of different
    // kinds share one list and one order.
    EXPECT_EQ(list[0]["id"], id_number(2));
    EXPECT_EQ(list[1]["id"], id_number(1));
}

// Everything but a regular file named after the record it holds is passed over, and nothing blocks.
TEST(DesignStore, ListingPassesOverStrayEntries) {
    TempDir root;
    ASSERT_EQ(designs::checkpoint(root.path(), design_record()), std::nullopt);
    const auto dir = root / "designs";
    // The strays below reuse these good bytes where they can, so they are passed over for their
    // name or file type and not for bad content.
    const std::string valid = read_file(design_path(root, "maker", kDesignId));
    write_file(dir / ".kvr-write-Ab12Cd.tmp", valid);  // left by a crash in mid-write
    write_file(dir / "notes.json", valid);
    write_file(dir / ("text-" + kDesignId + ".json"), valid);  // named text, holds maker
    write_file(dir / ("maker-" + id_number(9) + ".json"), valid);  // named after another id
    write_file(dir / ("maker-" + id_number(7) + ".json"), "{ edited by hand");
    // The link leads to a good record, but a link is not a regular file and is not followed.
    std::filesystem::create_symlink(design_path(root, "maker", kDesignId), dir / ("maker-" + id_number(8) + ".json"));
    std::filesystem::create_directory(dir / ("maker-" + id_number(6) + ".json"));
    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // so here, so a listing that opened it in the plain way would hang.
    ASSERT_EQ(::mkfifo((dir / ("maker-" + id_number(5) + ".json")).c_str(), 0600), 0);

    common::Json list = listed(root);
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["id"], kDesignId);
}

TEST(DesignStore, LoadFailures) {
    TempDir root;
    ASSERT_EQ(designs::checkpoint(root.path(), design_record()), std::nullopt);
    const auto dir = root / "designs";
    write_file(dir / ("maker-" + id_number(7) + ".json"), "{ edited by hand");
    write_file(dir / ("maker-" + id_number(9) + ".json"), read_file(design_path(root, "maker", kDesignId)));
    // About 400 KB of brackets, 200,000 levels deep. The reader has to stop at its limit of
    // levels, since a recursive descent through them all could exhaust the stack.
    write_file(dir / ("maker-" + id_number(6) + ".json"),
               "{\"document\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}");
    std::filesystem::create_symlink(design_path(root, "maker", kDesignId), dir / ("maker-" + id_number(8) + ".json"));
    ASSERT_EQ(::mkfifo((dir / ("maker-" + id_number(5) + ".json")).c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string kind, id;
        // An empty message means that the text comes from the JSON reader; then just the code is
        // compared, and the message is searched for the place of the fault.
        storage::StoreError expected;
    } cases[] = {
        {"capital kind", "Maker", kDesignId, kBadKey},
        {"unknown kind", "scad", kDesignId, kBadKey},
        {"id of 32 digits", "maker", "67e5504410b1426f9247bb680e5fe0c8", kBadKey},
        {"path in the id", "maker", "../../../../../../etc/passwd", kBadKey},
        {"path in the kind", "../maker", kDesignId, kBadKey},
        {"never saved", "text", kDesignId, {"READ_FAILED", storage::system_text(ENOENT)}},
        {"not JSON", "maker", id_number(7), {"INVALID_DESIGN", ""}},
        {"holds another design", "maker", id_number(9), kInvalid},
        {"nested past the limit", "maker", id_number(6),
         {"INVALID_DESIGN", "nested deeper than 256 levels of arrays and objects"}},
        {"a link", "maker", id_number(8), {"READ_FAILED", storage::system_text(ELOOP)}},
        {"a FIFO", "maker", id_number(5), {"READ_FAILED", storage::system_text(EINVAL)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the listing skips in silence, load reports: here the caller named one design and
        // needs the reason. A malformed key is answered before the disk matters, while a
        // well-formed key that was never saved gets the system's own text for a missing file.
        storage::Result<common::Json> result = designs::load(root.path(), c.kind, c.id);
        const storage::StoreError* error = storage::error_of(result);
        // The lines below read through the pointer, so a load that succeeds by mistake must stop
        // the test here.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, c.expected.code);
        if (!c.expected.message.empty()) {
            EXPECT_EQ(error->message, c.expected.message);
        } else {
            EXPECT_NE(error->message.find("line 1"), std::string::npos) << error->message;  // the reader's words
        }
    }
}

TEST(DesignStore, CheckpointFailures) {
    TempDir root;
    EXPECT_EQ(designs::checkpoint(root.path(), design_record("Maker")), kInvalid);
    // A refused record leaves no trace: the check comes before the designs folder is created.
    EXPECT_TRUE(names_in(root.path()).empty());

    // A folder where the design's file should be.
    std::filesystem::create_directories(design_path(root, "maker", kDesignId));
    storage::Status failed = designs::checkpoint(root.path(), design_record());
    ASSERT_TRUE(failed.has_value());
    // A file cannot replace a folder, and the system's reason is passed on as it is.
    EXPECT_EQ(*failed, storage::StoreError("WRITE_FAILED", storage::system_text(EISDIR)));
    // The folder in the way is still there and stands alone, so the failed write has removed its
    // temporary file.
    EXPECT_EQ(names_in(root / "designs"), std::vector<std::string>{"maker-" + kDesignId + ".json"});

    // A file where the designs folder should be.
    TempDir other;
    write_file(other / "designs", "not a folder");
    failed = designs::checkpoint(other.path(), design_record());
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->code, "WRITE_FAILED");
    // Here the exact reason is left open; it is enough that the caller gets some text.
    EXPECT_FALSE(failed->message.empty());
    EXPECT_EQ(read_file(other / "designs"), "not a folder");
    // ... which the listing reports rather than hiding.
    EXPECT_EQ(storage::error_of(designs::list(other.path()))->code, "READ_FAILED");
}

TEST(DesignStore, CheckpointCreatesMissingParents) {
    TempDir base;
    const auto root = base / "a" / "b";
    // Neither a nor b exists yet, so the first save has to make both of them and the designs
    // folder inside.
    ASSERT_EQ(designs::checkpoint(root, design_record()), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "designs" / ("maker-" + kDesignId + ".json")));
}

TEST(DesignCommands, CheckpointHoldsTheWriteLockAndAnswersNull) {
    TempDir root;
    desktop::NativeState state(root.path());
    storage::Result<common::Json> done = storage::checkpoint_design(state, design_record());
    ASSERT_EQ(storage::error_of(done), nullptr);
    // Success is a JSON null, not an empty result: the variant holds a value and that value is
    // null.
    EXPECT_EQ(std::get<common::Json>(done), nullptr);
    EXPECT_EQ(std::get<common::Json>(storage::list_designs(state)).size(), 1u);
    EXPECT_EQ(std::get<common::Json>(storage::load_design(state, "maker", kDesignId)), design_record());

    // The guard is a temporary and is gone at the end of this statement. The next call therefore
    // meets a lock that is marked as poisoned, not one that is still held.
    state.write_lock.lock().poison();
    EXPECT_EQ(*storage::error_of(storage::checkpoint_design(state, design_record("text"))),
              storage::StoreError("WRITE_FAILED", "Không truy cập được trạng thái dự án."));
    // The lock is taken before the file is written, so a poisoned lock leaves the disk untouched.
    EXPECT_FALSE(std::filesystem::exists(design_path(root, "text", kDesignId)));
    // Reading takes no lock.
    EXPECT_EQ(storage::error_of(storage::list_designs(state)), nullptr);
}

}  // namespace
