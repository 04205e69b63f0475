// The board's outer size from its settings, and the three messages of settings that form no board.
#include "support/timetable_fixtures.hpp"
#include "timetable/layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

using common::Json;
using testing_support::at;

// Builds a board from changed copies of the default settings and compares its outer size, or the
// message returned instead, with one text per case. Each row holds a closure, often made by set or
// all, that edits a copy before timetable::layout::build reads it. Two further tests pin down n,
// which reads numbers leniently, and decimal, which also writes the sizes in the table test. By
// the expected widths, seven columns of 31, six gaps of 3 and two margins of 8.5 make 217 + 18 +
// 17 = 252.
struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string expected;  // "W × H" of the board, or the message
};

// The closure owns copies of the pointer and the value, so a row of the static table can run it
// long after this call's arguments are gone.
std::function<void(Json&)> set(std::string pointer, Json value) {
    return [pointer, value](Json& s) { at(s, pointer) = value; };
}

std::function<void(Json&)> all(std::initializer_list<std::function<void(Json&)>> changes) {
    // An initializer_list only refers to its elements, which end with the full expression that
    // made them, so they are copied into a vector the closure can keep.
    std::vector<std::function<void(Json&)>> list(changes);
    return [list](Json& s) {
        for (const auto& change : list) change(s);
    };
}

// The day row 12 + 3.6 under a top margin of 39.9, a bottom margin of 9.5; a session of five
// periods is 5 × 11 + 4 × 3 = 67 high, the gap between sessions 11.
const Case kCases[] = {
    {"the catalog defaults", [](Json&) {}, "252 × 210"},
    {"session labels on", set("/nhanBuoi/bat", true), "261 × 210"},
    {"session labels on, narrower than the margin", all({set("/nhanBuoi/bat", true), set("/bang/leTrai", 20)}),
     "263.5 × 210"},
    {"session labels given as 1, not true", set("/nhanBuoi/bat", 1), "252 × 210"},
    {"o.dai 56", set("/o/dai", 56), "427 × 210"},
    {"2.5 days round to 3", set("/ngay/so", 2.5), "116 × 210"},
    {"0 days count as 1", set("/ngay/so", 0), "48 × 210"},
    {"9 days count as 7", set("/ngay/so", 9), "252 × 210"},
    {"0.3 periods make one row", set("/buoi/0/soTiet", 0.3), "252 × 154"},
    {"13 periods make 12 rows", set("/buoi/0/soTiet", 13), "252 × 308"},
    {"12.5 periods make 12 rows", set("/buoi/0/soTiet", 12.5), "252 × 308"},
    {"a session of 0 periods adds no gap", set("/buoi/0/soTiet", 0), "252 × 132"},
    {"a session of negative periods", set("/buoi/0/soTiet", -2), "252 × 132"},
    {"a session whose periods are text", set("/buoi/0/soTiet", "5"), "252 × 132"},
    {"a session switched off", set("/buoi/0/bat", false), "252 × 132"},
    {"a session that is no object", set("/buoi/0", 5), "252 × 132"},
    {"all three sessions", set("/buoi/2/bat", true), "252 × 260"},
    {"a radius of half the row height", set("/o/boGoc", 5.5), "252 × 210"},
    {"a cell margin read as text counts 0", set("/bang/lePhai", "8.5"), "243.5 × 210"},

    {"a radius over half the row height", set("/o/boGoc", 6), "Ô thẻ 31 × 11 mm không chứa được bo góc R6."},
    {"a radius of half the column width", all({set("/o/dai", 12), set("/o/rong", 12), set("/o/boGoc", 6)}),
     "Ô thẻ 12 × 12 mm không chứa được bo góc R6."},
    {"fractions and tiny or huge numbers without exponent",
     all({set("/o/dai", 1e-7), set("/o/boGoc", 1e21)}),
     "Ô thẻ 0.0000001 × 11 mm không chứa được bo góc R1000000000000000000000."},
    {"a fraction shortest", set("/o/boGoc", 7.25), "Ô thẻ 31 × 11 mm không chứa được bo góc R7.25."},
    {"the cell before the sessions",
     all({set("/o/boGoc", 6), set("/buoi/0/bat", false), set("/buoi/1/bat", false)}),
     "Ô thẻ 31 × 11 mm không chứa được bo góc R6."},
    {"sessions that are no array", set("/buoi", Json{{"sang", true}}), "INVALID_TIMETABLE: buoi"},
    {"no session on", all({set("/buoi/0/bat", false), set("/buoi/1/bat", false)}),
     "Cần bật ít nhất một buổi."},
    {"no settings at all: a cell of 0 × 0", [](Json& s) { s = nullptr; },
     "Ô thẻ 0 × 0 mm không chứa được bo góc R0."},
};

TEST(TimetableLayout, BoardSizesAndMessages) {
    for (const Case& c : kCases) {
        // A copy per case keeps one row's change from reaching the next, so rows may stand in any
        // order.
        Json settings = testing_support::timetable_defaults();
        c.change(settings);
        auto board = timetable::layout::build(settings);
        // The shortest decimals stand for the exact doubles.
        using timetable::layout::decimal;
        // One text serves both outcomes, so a board built where a message was expected shows its
        // size in the failure. A radius of 5.5 fits a row 11 high, while 6 is refused in a column
        // 12 wide: the height may equal twice the radius, the width must exceed it.
        EXPECT_EQ(board ? decimal(board->W) + " × " + decimal(board->H) : board.error(), c.expected) << c.what;
    }
}

TEST(TimetableLayout, TheLenientReaderCountsAnythingButANumberAsZero) {
    const Json value = {{"u", 7}, {"i", -3}, {"f", 2.5}, {"s", "4"}, {"b", true}, {"z", nullptr}, {"o", {{"u", 1}}}};
    for (auto [key, expected] : std::initializer_list<std::pair<const char*, double>>{
             {"u", 7}, {"i", -3}, {"f", 2.5}, {"s", 0}, {"b", 0}, {"z", 0}, {"o", 0}, {"missing", 0}})
        EXPECT_EQ(timetable::layout::n(value, key), expected) << key;
    // An array is not indexed by a key that looks like a number: its element 0 is 1, yet the
    // answer is 0.
    EXPECT_EQ(timetable::layout::n(Json::array({1}), "0"), 0);
    EXPECT_EQ(timetable::layout::n(Json(5), "u"), 0);
}

TEST(TimetableLayout, DecimalsAreShortestAndWithoutExponent) {
    for (auto [value, text] : std::initializer_list<std::pair<double, const char*>>{
             {31, "31"}, {5.5, "5.5"}, {0.1, "0.1"}, {-2.25, "-2.25"}, {1e-7, "0.0000001"},
             {1e21, "1000000000000000000000"}, {0.30000000000000004, "0.30000000000000004"}})
        EXPECT_EQ(timetable::layout::decimal(value), text) << text;
    // The largest double is about 1.8 × 10^308, so written out it takes 309 digits; only the
    // length is checked.
    EXPECT_EQ(timetable::layout::decimal(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace
