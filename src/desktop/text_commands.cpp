/*
 * Answers the page's calls to build, export and release local texts. Each command reads its typed
 * arguments, fetches the shared TextState by type and passes both to native_text, whose error text
 * becomes a rejection. Build and export name a job, while release needs just the connection and
 * the project. The answers differ in form: JSON text for a build, an array of byte values for an
 * export, null for a release.
 */
#include "desktop/text_commands.hpp"

#include "desktop/native_state.hpp"
#include "desktop/timetable_commands.hpp"
#include "native_image/connection.hpp"
#include "native_text/jobs.hpp"
#include "resources/loader.hpp"
#include "text_product/request.hpp"

#include <filesystem>
#include <system_error>

namespace desktop {
Reply build_local_text_command(CommandContext& context) {
    const Args& args = context.args();
    // Every argument is read, in order, before anything claims the job slot or touches a script.
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto request = args.required_with<text_product::Request>("request", &text_product::read_request);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    auto state = context.state<native_text::TextState>();
    auto native = context.state<NativeState>();
    // The build gets two folders: the per-user data root held by NativeState and the program's own
    // resource folder.
    resources::Places places{native->root, resources::own_resource_dir()};
    common::Result<std::string> result = native_text::build(*state, connection, request, project_id, job_id, places);
    if (!result) return text_rejection(result.error());
    // The result is already serialized JSON, so it is moved into JsonText instead of being parsed
    // and written again.
    return JsonText{std::move(*result)};
}

Reply export_local_text_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    // The format goes on as the page sent it; no value is checked here.
    auto format = args.required<std::string>("format");
    auto state = context.state<native_text::TextState>();
    common::Result<std::string> file = native_text::export_file(*state, connection, project_id, job_id, format);
    if (!file) return text_rejection(file.error());
    return byte_array_answer(*file);
}

Reply release_local_text_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto project_id = args.required<std::string>("projectId");
    auto state = context.state<native_text::TextState>();
    // The optional carries the error, so an empty one means success and leads to the null answer.
    if (auto error = native_text::release(*state, connection, project_id)) return text_rejection(*error);
    return json_null();
}

}  // namespace desktop
