#pragma once
// What `build_local_timetable` settles before it claims the job slot or touches the script:
// the job identifier's form, then the request itself.
#include "timetable/input.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace native_timetable {

inline constexpr const char* kBadJobId = "Mã tác vụ không hợp lệ.";

// Nothing when the build may go on, else the answer of the command, unchanged.
std::optional<std::string> check_request(std::string_view job_id, const timetable::input::Request& request);

}  // namespace native_timetable
