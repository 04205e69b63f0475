#include "native_timetable/request_check.hpp"

#include "common/uuid.hpp"
#include "native_timetable/jobs.hpp"

namespace native_timetable {

std::optional<std::string> check_request(std::string_view job_id, const timetable::input::Request& request) {
    if (!common::uuid::parse(job_id)) return std::string(kBadJobId);
    // The board size is only a check here: the geometry script lays the board out again.
    auto board = timetable::input::validate(request);
    if (!board) return board.error();
    // The job bounds the written request too, but only after copying and writing it: a request of
    // tens of megabytes (stickers that no placement uses) took a gigabyte before that refusal.
    if (timetable::input::written_size(request) > kMaxRequestBytes) return std::string(kRequestLimit);
    return std::nullopt;
}

}  // namespace native_timetable
