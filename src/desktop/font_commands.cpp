/*
 * Lists the installed fonts and draws a sample of one, both as work on the blocking pool that the
 * command waits for. A shared helper folds a thrown exception into the same result type as an
 * ordinary failure, so each command has one error path, a plain text rejection.
 */
#include "desktop/font_commands.hpp"

#include "common/blocking_pool.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/sample_svg.hpp"

namespace desktop {
namespace {

// A blocking task that ends abnormally answers the one message of the installed fonts.
template <typename T, typename F>
fonts::Result<T> on_blocking_pool(F work) {
    try {
        // Starting the task and waiting for it both stand inside the try: get() rethrows whatever
        // the work threw.
        return common::spawn_blocking(std::move(work)).get();
    } catch (...) {
        return fonts::fail(installed_fonts::unavailable());
    }
}

}  // namespace

Reply list_installed_fonts_command(CommandContext&) {
    auto fonts = on_blocking_pool<std::vector<installed_fonts::InstalledFont>>(
        [] { return installed_fonts::enumerate_installed_fonts(); });
    if (!fonts) return text_rejection(fonts.error());
    common::OrderedJson list = common::OrderedJson::array();
    for (const installed_fonts::InstalledFont& font : *fonts) list.push_back(font.to_json());
    return list;
}

Reply installed_font_sample_command(CommandContext& context) {
    std::string id = context.args().required<std::string>("id");
    // The id may be captured by reference because the helper returns only after the work has
    // ended.
    auto svg = on_blocking_pool<std::string>([&] { return installed_fonts::font_sample_svg(id); });
    if (!svg) return text_rejection(svg.error());
    return common::OrderedJson(std::move(*svg));
}

}  // namespace desktop
