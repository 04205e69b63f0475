#include "desktop/text_commands.hpp"

#include "native_image/connection.hpp"
#include "text_product/request.hpp"

namespace desktop {

Reply build_local_text_command(CommandContext& context) {
    const Args& args = context.args();
    // Every argument is read, in order, before anything claims the job slot or touches a script:
    // a malformed call is refused the same way whether or not the build behind it exists.
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto request = args.required_with<text_product::Request>("request", &text_product::read_request);
    auto project_id = args.required<std::string>("projectId");
    auto job_id = args.required<std::string>("jobId");
    (void)connection;
    (void)request;
    (void)project_id;
    (void)job_id;
    // The build itself has not landed yet: the same answer as every command without a body.
    return not_built_rejection({context.name(), Runs::Task, ErrorKind::Text, {}});
}

}  // namespace desktop
