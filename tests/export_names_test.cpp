// The names the page may export under.
#include "storage/export_names.hpp"

#include <gtest/gtest.h>

namespace {

constexpr const char* kBadName = "Tên file xuất không hợp lệ.";
constexpr const char* kBadFormat = "Định dạng file không được hỗ trợ.";

// Builds a name of exactly `bytes` bytes, dot and extension included. `bytes` must be at least the
// extension's size plus one, because the unsigned subtraction below would wrap round.
std::string name_of_bytes(std::size_t bytes, const std::string& extension) {
    // "ắ" is three bytes in UTF-8: fill with it, then ASCII to reach the exact count.
    std::string name;
    // For 180 and "stl" the stem is 176 bytes: 58 letters give 174 and two 'a' make up the rest.
    // For 181 it is 177, which 59 letters fill exactly.
    const std::size_t stem = bytes - extension.size() - 1;
    while (name.size() + 3 <= stem) name += "ắ";
    while (name.size() < stem) name += 'a';
    return name + "." + extension;
}

TEST(ArtifactName, Rules) {
    struct Case {
        std::string name;
        const char* refusal;  // null: accepted unchanged
    } cases[] = {
        {"mo-hinh.stl", nullptr},
        {"Móc khóa.3mf", nullptr},
        {"Bản in.KVRQUOTE", nullptr},
        {"data.Json", nullptr},
        {"a.kvrlume", nullptr},
        {"a.kvrscad", nullptr},
        {"a.kvrmanufacture", nullptr},
        {"..stl", nullptr},
        {" leading space.png", nullptr},
        {name_of_bytes(180, "stl"), nullptr},
        {name_of_bytes(181, "stl"), kBadName},
        {"", kBadName},
        {"a/b.stl", kBadName},
        {"c:d.stl", kBadName},
        {"a\\b.stl", kBadName},
        {"tab\t.stl", kBadName},
        {"del\x7f.stl", kBadName},
        {"next\xc2\x85line.stl", kBadName},  // U+0085
        {"broken\xff.stl", kBadName},        // not UTF-8
        {".stl", kBadFormat},
        {"name.", kBadFormat},
        {"noextension", kBadFormat},
        {".", kBadFormat},
        {"..", kBadFormat},
        {"print.gcode", kBadFormat},
        {"model.stl ", kBadFormat},
    };
    for (const Case& c : cases) {
        storage::Result<std::string> result = storage::artifact_name(c.name);
        // ASSERT ends the test here on a refusal, since std::get would throw on the other
        // alternative.
        if (!c.refusal) {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
            EXPECT_EQ(std::get<std::string>(result), c.name);
        } else {
            EXPECT_EQ(*storage::error_of(result), storage::StoreError("INVALID_INPUT", c.refusal)) << c.name;
        }
    }
    // Proves the helper's own arithmetic, so the 180 and 181 rows really lie on the two sides of
    // the limit, counted in bytes rather than letters.
    EXPECT_EQ(name_of_bytes(180, "stl").size(), 180u);
}

}  // namespace
