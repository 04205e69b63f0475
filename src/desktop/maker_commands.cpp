/*
 * Four commands turn a page's JSON arguments into calls on the shared MakerState and the outcome
 * into a reply. The arguments are read first, then the state is fetched, then native_maker does
 * the work. Its errors go back as text rejections; success is raw bytes for a build, a byte array
 * for an export, and null for release and cancel.
 */
#include "desktop/maker_commands.hpp"

#include "desktop/config.hpp"
#include "desktop/startup.hpp"
#include "desktop/timetable_commands.hpp"
#include "maker/input.hpp"
#include "native_image/connection.hpp"
#include "native_maker/jobs.hpp"
#include "resources/loader.hpp"

#include <cstdlib>

namespace desktop {
namespace {

// Adapts maker::input::read_request to the reader form required_with takes: the returned text is
// the error, and nullopt means `out` was filled. On failure `out` is left as it was.
std::optional<std::string> read_maker_request(const common::Json& value, maker::input::Request& out) {
    common::Result<maker::input::Request> read = maker::input::read_request(value);
    if (!read) return read.error();
    out = std::move(*read);
    return std::nullopt;
}

// Resolved again for each build, as the shell's path resolver answers now: the pack's cache
// lives under it, and a build that needs no pack font does not need it at all.
native_maker::Resources maker_resources() {
    native_maker::Resources where;
    // A root that cannot be resolved is not reported here: data_root keeps its default value and
    // the build goes ahead without it.
    DataRootResult root = resolve_data_root([](const char* name) { return std::getenv(name); }, kIdentifier);
    if (root.path) where.data_root = *root.path;
    where.resource_dir = resources::own_resource_dir();
    return where;
}

}  // namespace

Reply build_local_maker_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto request = args.required_with<maker::input::Request>("request", &read_maker_request);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    auto known_preview = args.optional<std::string>("knownPreview");
    auto state = context.state<native_maker::MakerState>();
    // The request and knownPreview are moved into the build, so neither may be read after this
    // call.
    common::Result<std::string> message = native_maker::build(*state, connection, std::move(request), project_id,
                                                              job_id, std::move(known_preview), maker_resources());
    if (!message) return text_rejection(message.error());
    return Bytes{std::move(*message)};
}

Reply export_local_maker_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    auto snapshot_key = args.required<std::string>("snapshotKey");
    auto format = args.required<std::string>("format");
    auto state = context.state<native_maker::MakerState>();
    // Both ids and the snapshot key are passed on as plain text; this command does not check the
    // format itself, so an unsuitable one is for export_file to report.
    common::Result<std::string> file =
        native_maker::export_file(*state, connection, project_id, job_id, snapshot_key, format);
    if (!file) return text_rejection(file.error());
    return byte_array_answer(*file);
}

Reply release_local_maker_command(CommandContext& context) {
    const Args& args = context.args();
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto project_id = args.required<std::string>("projectId");
    auto state = context.state<native_maker::MakerState>();
    // The sense is the reverse of the Result checks above: a value here is the error text, and an
    // empty optional means success.
    if (auto error = native_maker::release(*state, connection, project_id)) return text_rejection(*error);
    return json_null();
}

Reply cancel_local_maker_command(CommandContext& context) {
    // No connection is read here; the job id alone picks what to cancel.
    auto job_id = context.args().required<std::string>("jobId");
    auto state = context.state<native_maker::MakerState>();
    if (auto error = native_maker::cancel(*state, job_id)) return text_rejection(*error);
    return json_null();
}

}  // namespace desktop
