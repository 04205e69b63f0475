/*
 * Answers the page's calls to build, export, release and cancel local timetables. Arguments are
 * read first, then the shared TimetableState is fetched by type and native_timetable does the
 * work; its error text becomes a rejection. Build and cancel are tied together by the job id that
 * the page sends with both. The file also holds the conversion of file bytes to JSON numbers,
 * which the text export uses as well.
 */
#include "desktop/timetable_commands.hpp"

#include "desktop/native_state.hpp"
#include "native_image/connection.hpp"
#include "native_timetable/jobs.hpp"
#include "resources/loader.hpp"
#include "timetable/input.hpp"

#include <filesystem>
#include <system_error>

namespace desktop {
// The bytes of an export as the page receives them: a JSON array of numbers.
Reply byte_array_answer(const std::string& bytes) {
    common::OrderedJson array = common::OrderedJson::array();
    // The array holds one element per byte, so its final size is known and reserving it avoids
    // repeated moves while a large file is added.
    array.get_ref<common::OrderedJson::array_t&>().reserve(bytes.size());
    // Where char is signed, a byte above 127 would come out negative. Through the cast, the bytes
    // 0x89 0x50 become [137,80] instead of [-119,80].
    for (char c : bytes) array.push_back(static_cast<unsigned char>(c));
    return array;
}

Reply build_local_timetable_command(CommandContext& context) {
    const Args& args = context.args();
    // Every argument is read, in its order, so a malformed call is refused before anything else.
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto request = args.required_with<timetable::input::Request>("request", &timetable::input::read_request);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    auto state = context.state<native_timetable::TimetableState>();
    auto native = context.state<NativeState>();
    // The places name the data root from NativeState and the program's own resource folder; they
    // are the reason a build needs a second state.
    resources::Places places{native->root, resources::own_resource_dir()};
    common::Result<std::string> message =
        native_timetable::build(*state, connection, request, project_id, job_id, places);
    if (!message) return text_rejection(message.error());
    // A build answers with raw bytes, moved out of the result, unlike the text build, which
    // answers with JSON text.
    return Bytes{std::move(*message)};
}

Reply export_local_timetable_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    auto state = context.state<native_timetable::TimetableState>();
    common::Result<std::string> file = native_timetable::export_file(*state, connection, project_id, job_id);
    if (!file) return text_rejection(file.error());
    // The file was read into a string of bytes, which need not be valid UTF-8, so it leaves as
    // numbers and not as a JSON string.
    return byte_array_answer(*file);
}

Reply release_local_timetable_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto project_id = args.required<std::string>("projectId");
    auto state = context.state<native_timetable::TimetableState>();
    if (auto error = native_timetable::release(*state, connection, project_id)) return text_rejection(*error);
    return json_null();
}

Reply cancel_local_timetable_command(CommandContext& context) {
    // The job id alone selects what to cancel; no connection or project is asked for.
    auto job_id = context.args().required<std::string>("jobId");
    auto state = context.state<native_timetable::TimetableState>();
    if (auto error = native_timetable::cancel(*state, job_id)) return text_rejection(*error);
    return json_null();
}

}  // namespace desktop
