#include "desktop/timetable_commands.hpp"

#include "native_image/connection.hpp"
#include "native_timetable/request_check.hpp"
#include "timetable/input.hpp"

namespace desktop {

Reply build_local_timetable_command(CommandContext& context) {
    const Args& args = context.args();
    // Every argument is read, in its order, so a malformed call is refused before anything else.
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto request = args.required_with<timetable::input::Request>("request", &timetable::input::read_request);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    (void)connection;
    (void)project_id;
    if (auto refusal = native_timetable::check_request(job_id, request)) return text_rejection(*refusal);
    // A request that would be built still gets the answer of a command not in this build: the
    // board is not built natively yet, and the page must not take a check for a preview.
    return not_built_rejection({context.name(), Runs::Task, ErrorKind::Text, {}});
}

}  // namespace desktop
