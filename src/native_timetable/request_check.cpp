#include "native_timetable/request_check.hpp"

#include "common/uuid.hpp"

namespace native_timetable {

std::optional<std::string> check_request(std::string_view job_id, const timetable::input::Request& request) {
    if (!common::uuid::parse(job_id)) return std::string(kBadJobId);
    // The board size is only a check here: the geometry script lays the board out again.
    auto board = timetable::input::validate(request);
    if (!board) return board.error();
    return std::nullopt;
}

}  // namespace native_timetable
