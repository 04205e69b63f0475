// The run's map from projects to files: what an accept takes, what it refuses and what it leaves.
#include "storage/associations.hpp"
#include "support/project_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using storage::associations::FileAssociations;
using storage::associations::same_json;
using testing_support::parse_json;
using testing_support::project;

TEST(FileAssociations, JsonEqualityComparesNumbersByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        // The page has no integer type: a file's 50.0 comes back as 50.
        {R"({"w":50.0})", R"({"w":50})", true},
        {"-3", "-3.0", true},
        {"0", "-0.0", true},
        {"1e2", "100", true},
        {"18446744073709551615", "18446744073709551615", true},
        {"50", "50.5", false},
        // Near 2^53 a double cannot tell neighbours apart; the integer must still match exactly.
        {"9007199254740993", "9007199254740992.0", false},
        {"18446744073709551615", "18446744073709551616.0", false},
        {"-1", "18446744073709551615", false},
        {R"({"a":1,"b":[1,2]})", R"({"b":[1.0,2],"a":1})", true},  // key order does not matter
        {"[1,2]", "[2,1]", false},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {R"({"a":null})", R"({"b":null})", false},
        {R"("1")", "1", false},
        {"true", "1", false},
        {"null", "false", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_json(parse_json(c.a), parse_json(c.b)), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_json(parse_json(c.b), parse_json(c.a)), c.same) << c.b << " vs " << c.a;
    }
}

TEST(FileAssociations, AcceptTakesOnlyTheProjectThatWasRead) {
    FileAssociations files;
    EXPECT_EQ(files.accept(common::Json{{"id", 5}}), storage::StoreError("INVALID_PROJECT", "Mã dự án không hợp lệ."));
    EXPECT_EQ(files.accept(common::Json::array()), storage::StoreError("INVALID_PROJECT", "Mã dự án không hợp lệ."));
    EXPECT_EQ(files.accept(project()), storage::StoreError("READ_FAILED", "Không có file đang chờ mở."));

    common::Json read = project();
    read["parameters"]["widthMm"] = 50.0;
    files.stage(read, "/old.kvrproj");
    files.stage(read, "/home/an/a.kvrproj");  // a second open of the same id replaces the first

    common::Json edited = project();
    edited["name"] = "Tên khác";
    EXPECT_EQ(files.accept(edited), storage::StoreError("INVALID_PROJECT", "Dự án đang mở đã thay đổi."));
    EXPECT_EQ(files.pending.count(testing_support::kProjectId), 1u);  // still pending
    EXPECT_EQ(files.path(testing_support::kProjectId), std::nullopt);

    EXPECT_EQ(files.accept(project()), std::nullopt);  // 50 from the page equals 50.0 from the file
    EXPECT_EQ(files.path(testing_support::kProjectId), std::filesystem::path("/home/an/a.kvrproj"));
    EXPECT_TRUE(files.pending.empty());
    EXPECT_EQ(files.accept(project()), storage::StoreError("READ_FAILED", "Không có file đang chờ mở."));

    files.set_saved(testing_support::kProjectId, "/home/an/b.kvrproj");
    EXPECT_EQ(files.path(testing_support::kProjectId), std::filesystem::path("/home/an/b.kvrproj"));
}

}  // namespace
