#pragma once
// The scope key that a timetable or text builder's cache belongs to: one service connection and
// one design.
#include "common/result.hpp"
#include "native_image/connection.hpp"

#include <string>
#include <string_view>

namespace native_timetable {

inline constexpr const char* kBadProjectId = "Mã thiết kế không hợp lệ.";

// The lower-case hex SHA-256 of the address without its trailing slashes, 0x00, the token, 0x00
// and the project identifier exactly as received; refused when the identifier is not a UUID.
common::Result<std::string> scope(const native_image::Connection& connection, std::string_view project_id);

}  // namespace native_timetable
