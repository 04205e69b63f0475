/*
 * Computes the outer width and height of the board from the settings. Values are read leniently, a
 * missing or non-numeric one counting as 0, and `build` then refuses cells too small for their
 * corner radius and settings without an enabled session. The width follows from the number of
 * days, the height from a walk down through the rows of each session.
 */
#include "timetable/layout.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace timetable::layout {
namespace {

using common::Json;

const Json& member(const Json& value, std::string_view key) {
    static const Json absent;
    if (!value.is_object()) return absent;
    auto it = value.find(key);
    return it == value.end() ? absent : *it;
}

// Only a JSON true counts as on; 1 and "true" do not.
bool on(const Json& value, std::string_view key) {
    const Json& flag = member(value, key);
    return flag.is_boolean() && flag.get<bool>();
}

// Halves away from zero, then into [lo, hi].
double count(double v, double lo, double hi) {
    double r = std::round(v);
    if (!(r >= lo)) r = lo;  // also NaN, which JSON cannot carry but a caller's value might
    if (r > hi) r = hi;
    return r;
}

std::string cell_message(double length, double width, double radius) {
    return "Ô thẻ " + decimal(length) + " × " + decimal(width) + " mm không chứa được bo góc R" + decimal(radius) +
           ".";
}

}  // namespace

Json Layout::to_json() const { return Json{{"W", W}, {"H", H}}; }

double n(const Json& value, std::string_view key) {
    const Json& v = member(value, key);
    return v.is_number() ? v.get<double>() : 0.0;
}

std::string decimal(double value) {
    // Fixed notation without a precision is the shortest text that reads back exactly; the
    // largest double needs 309 digits before the point.
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc()) return "?";
    return std::string(text, end);
}

fonts::Result<Layout> build(const Json& settings) {
    const Json& o = member(settings, "o");
    const Json& bang = member(settings, "bang");
    const Json& ngay = member(settings, "ngay");
    const Json& labels = member(settings, "nhanBuoi");

    const double length = n(o, "dai"), width = n(o, "rong"), radius = n(o, "boGoc");
    // The limits differ at equality: with radius 5 a length of 10 is refused, while a width of 10
    // is accepted.
    if (2 * radius >= length || 2 * radius > width) return fonts::fail(cell_message(length, width, radius));

    const double days = count(n(ngay, "so"), 1, 7);
    const double column_gap = n(o, "khoangCot");
    double left = n(bang, "leTrai");
    // The label column may widen the left margin but not narrow it: a column of 12, gap 2 and
    // border 1 need 15.5, so a margin of 10 becomes 15.5 and one of 20 stays.
    if (on(labels, "bat"))
        left = std::max(left, ((n(labels, "rongCot") + column_gap) + n(bang, "vien")) + 0.5);
    // Gaps lie between days, one fewer than the days. Five days of 30 with margins 4 and 6 and gap
    // 2 give 150 + 10 + 8 = 168. Regrouping the sum could change its last digits.
    const double W = (length * days + (n(bang, "lePhai") + left)) + column_gap * (days - 1);

    const Json& sessions = member(settings, "buoi");
    if (!sessions.is_array()) return fonts::fail("INVALID_TIMETABLE: buoi");
    std::vector<double> rows;
    for (const Json& session : sessions) {
        const Json& periods = member(session, "soTiet");
        // The test is on the unrounded number, so 0.4 periods still pass and are raised to one
        // row.
        if (on(session, "bat") && periods.is_number() && periods.get<double>() > 0)
            rows.push_back(count(periods.get<double>(), 1, 12));
    }
    if (rows.empty()) return fonts::fail("Cần bật ít nhất một buổi.");

    // Walked downwards row by row, as the board is drawn, so the sum rounds the same way.
    const double row_gap = n(o, "khoangHang");
    // y starts at 0 on the top edge and falls. Top margin 5, header 8 + 2, sessions of 2 and 1
    // rows, cell width 10, row gap 1, session gap 3 and bottom margin 5 take it to -15, -36, -39
    // and -49, so H is 54.
    double y = -n(bang, "leTren");
    y -= n(ngay, "cao") + n(ngay, "khoangDuoi");
    for (std::size_t s = 0; s < rows.size(); ++s) {
        for (double r = 0; r < rows[s]; ++r) y -= width + (r + 1 < rows[s] ? row_gap : 0.0);
        if (s + 1 < rows.size()) y -= n(member(settings, "ngan"), "khoang");
    }
    const double H = -(y - n(bang, "leDuoi"));
    return Layout{W, H};
}

}  // namespace timetable::layout
