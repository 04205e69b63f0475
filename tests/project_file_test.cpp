// Project files on disk: the exact text written, the size limit read back, and the failures.
#include "storage/project_file.hpp"
#include "support/project_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testing_support::names_in;
using testing_support::project;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::value_of;
using testing_support::write_file;

// The exact bytes expected for project(): keys sorted at both levels, two spaces of indent and
// whole numbers without a decimal point. A change to the fixture has to be repeated here.
const std::string kWritten = R"({
  "id": "3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b",
  "name": "Móc khóa tên",
  "parameters": {
    "baseColor": "#FFFFFF",
    "baseThicknessMm": 3,
    "fontId": "be-vietnam-pro-bold",
    "text": "Xin chào",
    "textColor": "#1a2b3c",
    "textHeightMm": 1.2,
    "widthMm": 50
  },
  "product": "text-keychain",
  "revision": 3,
  "schemaVersion": 1,
  "unit": "mm",
  "updatedAt": "2024-05-01T08:30:00Z"
})";

TEST(ProjectFile, WritesPrettySortedJsonWithoutTheUnknownKeys) {
    TempDir dir;
    common::Json p = project();
    p["comment"] = "dropped";
    // An empty optional means success; a failure would carry a StoreError.
    ASSERT_EQ(storage::replace_project(dir / "a.kvrproj", p), std::nullopt);
    EXPECT_EQ(read_file(dir / "a.kvrproj"), kWritten);  // no line break after the closing brace

    // Read back whatever the formatting and key order.
    write_file(dir / "b.kvrproj", common::dump_compact(common::OrderedJson::parse(kWritten)));
    EXPECT_EQ(value_of(storage::read_project(dir / "b.kvrproj")), project());
}

TEST(ProjectFile, RefusedProjectWritesNothing) {
    TempDir dir;
    write_file(dir / "a.kvrproj", "old");
    common::Json p = project();
    // The three-digit short form of a colour is refused.
    p["parameters"]["baseColor"] = "#abc";
    // Validation comes before the file is touched, so the old content survives and no temporary
    // file is left beside it.
    EXPECT_EQ(storage::replace_project(dir / "a.kvrproj", p),
              storage::StoreError("INVALID_PROJECT", "Màu không hợp lệ."));
    EXPECT_EQ(read_file(dir / "a.kvrproj"), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.kvrproj"});
    // The project is valid this time, so the failure comes from the missing folder, which is not
    // created on the way.
    EXPECT_EQ(storage::replace_project(dir / "no-folder" / "a.kvrproj", project())->code, "WRITE_FAILED");
}

TEST(ProjectFile, ReadingLimitsAndFailures) {
    TempDir dir;
    // Padding after the value keeps it valid JSON; 2 MiB exactly is still read.
    std::string at_limit = kWritten + std::string(storage::kMaxProjectBytes - kWritten.size(), ' ');
    write_file(dir / "limit.kvrproj", at_limit);
    // One space more than the limit: the JSON is still valid, so size alone can refuse it.
    write_file(dir / "over.kvrproj", at_limit + " ");
    // Cut after 40 bytes, inside the object, so it never closes.
    write_file(dir / "broken.kvrproj", kWritten.substr(0, 40));
    // A repeated key is refused as unreadable instead of letting one of the two values win.
    write_file(dir / "twice.kvrproj", R"({"revision": 1, "revision": 3})");
    write_file(dir / "invalid.kvrproj", R"({"schemaVersion": 2})");
    // Far below the size limit, far past any nesting a project has.
    write_file(dir / "deep.kvrproj", "{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}");
    ::mkdir((dir / "folder.kvrproj").c_str(), 0700);
    ::symlink((dir / "limit.kvrproj").c_str(), (dir / "link.kvrproj").c_str());

    EXPECT_EQ(value_of(storage::read_project(dir / "limit.kvrproj")), project());
    EXPECT_EQ(value_of(storage::read_project(dir / "link.kvrproj")), project());  // the user may pick a link

    // Pairs a file with the whole error expected, so both the code and the message are checked.
    // The last two messages are the system's own texts for a missing file and for reading a
    // folder.
    struct Case {
        const char* file;
        storage::StoreError error;
    };
    const Case cases[] = {
        {"over.kvrproj", {"INVALID_PROJECT", "Dự án vượt quá 2 MiB."}},
        {"broken.kvrproj", {"INVALID_PROJECT", "Không đọc được JSON dự án."}},
        {"twice.kvrproj", {"INVALID_PROJECT", "Không đọc được JSON dự án."}},
        {"deep.kvrproj", {"INVALID_PROJECT", "Không đọc được JSON dự án."}},
        {"invalid.kvrproj", {"UNSUPPORTED_SCHEMA", "Phiên bản dự án chưa được hỗ trợ."}},
        {"missing.kvrproj", {"READ_FAILED", "No such file or directory"}},
        {"folder.kvrproj", {"READ_FAILED", "Is a directory"}},
    };
    for (const Case& c : cases) {
        storage::Result<common::Json> read = storage::read_project(dir / c.file);
        // A successful read has no error to point at, so this has to stop the test before the
        // pointer is dereferenced below.
        ASSERT_NE(storage::error_of(read), nullptr) << c.file;
        EXPECT_EQ(*storage::error_of(read), c.error) << c.file;
    }
}

}  // namespace
