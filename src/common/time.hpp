#pragma once
// RFC 3339 date-times: "2024-05-01T08:30:00Z", "2024-05-01t08:30:00.125+07:00".
#include <string_view>

namespace common::time {

// A full date-time with a "Z" or numeric offset; "T" and "Z" in either case, a fraction of any
// length, the leap second 60. Calendar dates are checked (no 31 April, 29 February only in leap years).
bool is_rfc3339_date_time(std::string_view text);

}  // namespace common::time
