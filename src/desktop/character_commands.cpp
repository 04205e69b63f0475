/*
 * Carries the page's calls for keycap, charm and character meshes to the builders and their
 * answers back. Each build reads its arguments, looks up the KeycapState, passes it on with the
 * page's jobId and hands the result to mesh_answer; the cancel names its build through the same
 * state and jobId. Arguments are read before any state is looked up, so a bad argument is the
 * first fault reported.
 */
#include "desktop/character_commands.hpp"

#include "charm/charm.hpp"
#include "desktop/native_state.hpp"
#include "keycap/build.hpp"
#include "native_image/connection.hpp"
#include "native_keycap/character.hpp"
#include "native_keycap/jobs.hpp"
#include "native_keycap/parallel.hpp"
#include "resources/loader.hpp"

#include <filesystem>
#include <system_error>

namespace desktop {
namespace {

// The builder's own JSON text goes out as it is (numbers as the shortest text of their float),
// never read back into a value and written again. Its parts are written side by side.
Reply mesh_answer(fonts::Result<keycap::Output> result) {
    // A failed build leaves here with its text. Past this point the result holds an output, which
    // can be moved from because nothing reads it again.
    if (!result) return text_rejection(result.error());
    return JsonText{keycap::to_json(std::move(*result), native_keycap::on_blocking_pool())};
}

}  // namespace

Reply build_local_keycaps_command(CommandContext& context) {
    keycap::Input input = context.args().required_with<keycap::Input>("input", &keycap::read_input);
    std::string job_id = context.args().required<std::string>("jobId");
    auto state = context.state<native_keycap::KeycapState>();
    return mesh_answer(native_keycap::run(
        *state, job_id, [input = std::move(input)](const common::CancelFlag& cancel, const native_keycap::Context&) {
            // The closure owns the input, moved in above, so it does not lean on this function's
            // locals. The cancel flag must be passed on, or the builder could not notice a cancel.
            return keycap::build(input, cancel, native_keycap::on_blocking_pool());
        }));
}

Reply build_local_charms_command(CommandContext& context) {
    charm::Input input = context.args().required_with<charm::Input>("input", &charm::read_input);
    std::string job_id = context.args().required<std::string>("jobId");
    auto state = context.state<native_keycap::KeycapState>();
    return mesh_answer(native_keycap::run(
        *state, job_id,
        [input = std::move(input)](const common::CancelFlag& cancel, const native_keycap::Context& solid_context) {
            // Unlike the keycap build, this one uses the context handed to the job, and run is
            // given solid_contexts() as well.
            return charm::build(input, cancel, solid_context, native_keycap::on_blocking_pool());
        },
        native_keycap::solid_contexts()));
}

Reply build_local_character_product_command(CommandContext& context) {
    const Args& args = context.args();
    // Read in the order connection, product, request, jobId; when several are bad, only the first
    // is reported.
    auto connection = args.required_with<native_image::Connection>("connection", &native_image::read_connection);
    auto product = args.required<std::string>("product");
    auto request =
        args.required_with<native_keycap::CharacterRequest>("request", &native_keycap::read_character_request);
    auto job_id = args.required<std::string>("jobId");
    auto keycaps = context.state<native_keycap::KeycapState>();
    auto native = context.state<NativeState>();
    native_keycap::Places places{native->root, resources::own_resource_dir()};
    return mesh_answer(native_keycap::build_local_character_product(*keycaps, connection, product,
                                                                    std::move(request), job_id, places));
}

Reply cancel_local_keycaps_command(CommandContext& context) {
    auto job_id = context.args().required<std::string>("jobId");
    auto state = context.state<native_keycap::KeycapState>();
    // A value here is the failure text; without one the page's promise resolves with null.
    if (auto error = native_keycap::cancel(*state, job_id)) return text_rejection(*error);
    return json_null();
}

}  // namespace desktop
