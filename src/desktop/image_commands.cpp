/*
 * Translates image calls between JSON and the native image jobs. All three commands reach the same
 * shared image state and name a job by the page's id, which is how cancel and progress calls find
 * a job started by another call. Bad arguments throw and are answered by the dispatcher as text;
 * errors from the job itself are rejected as records.
 */
#include "desktop/image_commands.hpp"

#include "desktop/native_state.hpp"
#include "native_image/job.hpp"
#include "resources/loader.hpp"

namespace desktop {

Reply process_local_image_command(CommandContext& context) {
    const Args& args = context.args();
    native_image::Request request;
    request.connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    request.action = args.required<std::string>("action");
    request.image = args.required_with<native_image::ImageSource>("image", &native_image::read_image_source);
    request.job_id = args.required<std::string>("jobId");
    // Points are optional: a call without them runs with an empty list.
    request.points = args.optional_with<std::vector<local_image::Point>>("points", &native_image::read_points)
                         .value_or(std::vector<local_image::Point>{});
    auto images = context.state<native_image::LocalImageState>();
    auto native = context.state<NativeState>();
    const native_image::Places places{native->root, resources::own_resource_dir()};
    // The request is moved into the job, so its fields must not be read after this line.
    auto answer = native_image::process(*images, std::move(request), places);
    if (const storage::StoreError* e = storage::error_of(answer)) return record_rejection(*e);
    return std::get<native_image::ImageSource>(answer).to_json();
}

Reply cancel_local_image_command(CommandContext& context) {
    auto job_id = context.args().required<std::string>("jobId");
    auto images = context.state<native_image::LocalImageState>();
    // A returned value is an error; an empty one means the cancel was accepted and the page gets
    // null.
    if (auto e = native_image::cancel(*images, job_id)) return record_rejection(*e);
    return json_null();
}

Reply local_image_progress_command(CommandContext& context) {
    auto job_id = context.args().required<std::string>("jobId");
    auto images = context.state<native_image::LocalImageState>();
    auto count = native_image::progress(*images, job_id);
    if (const storage::StoreError* e = storage::error_of(count)) return record_rejection(*e);
    // Two layers are unpacked: the result may be an error, and a good result may still be empty
    // when no such job is running. A running job at 3 of 12 answers {"done": 3, "total": 12}.
    const auto& running = std::get<std::optional<common::JobProgress::Count>>(count);
    if (!running) return json_null();
    common::OrderedJson out = common::OrderedJson::object();
    out["done"] = running->done;
    out["total"] = running->total;
    return out;
}

}  // namespace desktop
