// The program's command table: every own command, where it runs and how it rejects. A feature
// lands by putting its body here in place of `{}`; nothing else in the dispatcher changes.
#include "desktop/character_commands.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/export_commands.hpp"
#include "desktop/project_commands.hpp"
#include "desktop/font_commands.hpp"
#include "desktop/image_commands.hpp"
#include "desktop/maker_commands.hpp"
#include "desktop/shell_commands.hpp"
#include "desktop/storage_commands.hpp"
#include "desktop/text_commands.hpp"
#include "desktop/timetable_commands.hpp"

namespace desktop {
namespace {

// Answers true without touching the arguments, so even raw bytes or malformed JSON get true
// instead of the rejection that reading a key from them would throw. It has no failing path of its
// own, which fits the error kind none in its row.
Reply local_timetable_available(CommandContext&) {
    // This shell builds timetables itself; the arguments, whatever they are, are not read.
    return common::OrderedJson(true);
}

}  // namespace

// Each row gives the name the page calls, where the body runs, how it rejects, and the body
// itself. The quoted name is the page's side of the contract, so changing one breaks its callers,
// while the C++ function may be called anything: "cancel_local_text" has a body of the same name,
// "cancel_local_maker" one that ends in _command.
std::vector<CommandSpec> command_table() {
    using enum Runs;
    // The error kind has to agree with what the body really sends. The keycap and charm rows say
    // text because their bodies answer failures through text_rejection; a body that answers
    // through record_rejection belongs under record.
    constexpr ErrorKind record = ErrorKind::Record, text = ErrorKind::Text, none = ErrorKind::None;
    // Every build_ row and process_local_image run as Task, while every cancel_ row runs as Main,
    // so a cancel is not placed with the work it is meant to stop. Keep that split when adding a
    // pair. The braced rows are copied into the vector, so a CommandSpec and the body it holds
    // must stay copyable.
    return {
        // Shell
        {"open_publisher_website", Main, text, open_publisher_website},
        {"local_timetable_available", Main, none, local_timetable_available},
        {"load_service_connection", Main, record, load_service_connection},
        {"save_service_connection", Main, record, save_service_connection},
        // Project files
        {"open_project", Task, record, open_project_command},
        {"accept_open_project", Main, record, accept_open_project_command},
        {"save_project", Task, record, save_project_command},
        {"checkpoint_project", Task, record, checkpoint_project_command},
        {"recover_projects", Main, record, recover_projects_command},
        // Designs and the resource cache
        {"checkpoint_design", Task, record, checkpoint_design_command},
        {"list_designs", Task, record, list_designs_command},
        {"load_design", Task, record, load_design_command},
        {"read_resource_cache", Task, record, read_resource_cache_command},
        {"write_resource_cache", Task, record, write_resource_cache_command},
        // Exports
        {"save_artifact", Task, record, save_artifact_command},
        {"save_artifact_binary", Task, record, save_artifact_binary_command},
        {"export_local_stl", Task, text, export_local_stl_command},
        // Fonts
        {"list_installed_fonts", Task, text, list_installed_fonts_command},
        {"installed_font_sample", Task, text, installed_font_sample_command},
        // Maker
        {"build_local_maker", Task, text, build_local_maker_command},
        {"export_local_maker", Task, text, export_local_maker_command},
        {"release_local_maker", Task, text, release_local_maker_command},
        {"cancel_local_maker", Main, text, cancel_local_maker_command},
        // Keycaps, charms and character products
        {"build_local_keycaps", Task, text, build_local_keycaps_command},
        {"build_local_charms", Task, text, build_local_charms_command},
        {"build_local_character_product", Task, text, build_local_character_product_command},
        {"cancel_local_keycaps", Main, text, cancel_local_keycaps_command},
        // Timetables
        {"build_local_timetable", Task, text, build_local_timetable_command},
        {"export_local_timetable", Task, text, export_local_timetable_command},
        {"release_local_timetable", Task, text, release_local_timetable_command},
        {"cancel_local_timetable", Main, text, cancel_local_timetable_command},
        // Text products
        {"build_local_text", Task, text, build_local_text_command},
        {"export_local_text", Task, text, export_local_text_command},
        {"release_local_text", Task, text, release_local_text_command},
        {"cancel_local_text", Main, text, cancel_local_text},
        // Local image processing
        {"process_local_image", Task, record, process_local_image_command},
        {"cancel_local_image", Main, record, cancel_local_image_command},
        {"local_image_progress", Main, record, local_image_progress_command},
    };
}

}  // namespace desktop
