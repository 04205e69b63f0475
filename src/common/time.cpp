/*
 * Checks an RFC 3339 date-time in one left-to-right pass, without building a time value. A Reader
 * holds the position; a reading step either consumes what it matched or fails and leaves the
 * position alone, and the first failed requirement ends the check.
 */
#include "common/time.hpp"

namespace common::time {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Exactly `count` decimal digits.
    bool digits(std::size_t count, int& out) {
        // pos_ never passes the end, so this subtraction cannot wrap.
        if (text_.size() - pos_ < count) return false;
        out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        pos_ += count;
        return true;
    }
    bool one_of(std::string_view choices, char* seen = nullptr) {
        if (pos_ >= text_.size() || choices.find(text_[pos_]) == std::string_view::npos) return false;
        if (seen) *seen = text_[pos_];
        ++pos_;
        return true;
    }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool at_end() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table. February 2000 gives 29 days, February 1900
// gives 28.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
    Reader r(text);
    int year, month, day, hour, minute, second;
    if (!r.digits(4, year) || !r.one_of("-") || !r.digits(2, month) || !r.one_of("-") || !r.digits(2, day))
        return false;
    // The month range is tested first, so that the short circuit keeps days_in_month inside its
    // table.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    if (!r.one_of("Tt")) return false;
    if (!r.digits(2, hour) || !r.one_of(":") || !r.digits(2, minute) || !r.one_of(":") || !r.digits(2, second))
        return false;
    if (hour > 23 || minute > 59 || second > 60) return false;
    if (r.peek('.')) {
        r.one_of(".");
        int digit;
        // A point needs at least one digit. The loop then takes the others and stops at the first
        // non-digit: ".125Z" leaves "Z" for the offset.
        if (!r.digits(1, digit)) return false;
        while (r.digits(1, digit)) {
        }
    }
    char sign = 0;
    if (r.one_of("Zz")) return r.at_end();
    if (!r.one_of("+-", &sign)) return false;
    int offset_hour, offset_minute;
    if (!r.digits(2, offset_hour) || !r.one_of(":") || !r.digits(2, offset_minute)) return false;
    return offset_hour <= 23 && offset_minute <= 59 && r.at_end();
}

}  // namespace common::time
