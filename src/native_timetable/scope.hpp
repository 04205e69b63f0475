#pragma once
// The pieces every timetable and text command shares: the scope key that a builder's cache
// belongs to (one service connection and one design), the slot guard, and the cancel check.
#include "common/job_slot.hpp"
#include "common/result.hpp"
#include "native_image/connection.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace native_timetable {

inline constexpr const char* kBadProjectId = "Mã thiết kế không hợp lệ.";
inline constexpr const char* kCancelled = "Đã hủy dựng thời khóa biểu.";

using Guard = common::SlotGuard;

// The lower-case hex SHA-256 of the address without its trailing slashes, 0x00, the token, 0x00
// and the project identifier exactly as received; refused when the identifier is not a UUID.
common::Result<std::string> scope(const native_image::Connection& connection, std::string_view project_id);

// Nothing while the flag is clear, else the cancelled sentence.
std::optional<std::string> check(const common::CancelFlag& cancel);

}  // namespace native_timetable
