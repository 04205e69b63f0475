// The data root and the shared states: the part of the setup hook that the headless command
// runner shares with the desktop shell. Kept apart from the application context so that a tool
// linking only the core does not pull in the page assets.
#include "desktop/startup.hpp"

#include "desktop/native_state.hpp"
#include "native_image/state.hpp"
#include "native_keycap/state.hpp"
#include "native_maker/state.hpp"
#include "native_text/state.hpp"
#include "native_timetable/state.hpp"
#include "storage/atomic_file.hpp"

#include <system_error>

namespace desktop {

DataRootResult resolve_data_root(const std::function<const char*(const char*)>& env, const std::string& identifier) {
    // XDG: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    const char* xdg = env("XDG_DATA_HOME");
    if (xdg && *xdg && xdg[0] == '/') return {std::filesystem::path(xdg) / identifier, {}};
    const char* home = env("HOME");
    if (home && *home) return {std::filesystem::path(home) / ".local" / "share" / identifier, {}};
    return {std::nullopt, "unknown path"};
}

std::optional<std::string> create_data_root(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return ec.message();
    // create_directories accepts an existing path only if it is a directory, but say so plainly.
    if (!std::filesystem::is_directory(root, ec)) return std::make_error_code(std::errc::not_a_directory).message();
    // Every store keeps its files in the root or one folder below it; a save's own first write into
    // a folder cleans it too, but a folder nothing is saved into again would keep its leftovers.
    storage::atomic_file::remove_stale_temps(root);
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) storage::atomic_file::remove_stale_temps(it->path());
    return std::nullopt;
}

void register_states(StateRegistry& registry, const std::filesystem::path& root) {
    registry.manage(std::make_shared<native_image::LocalImageState>());
    registry.manage(std::make_shared<native_keycap::KeycapState>());
    registry.manage(std::make_shared<native_maker::MakerState>());
    registry.manage(std::make_shared<native_timetable::TimetableState>());
    registry.manage(std::make_shared<native_text::TextState>());
    registry.manage(std::make_shared<NativeState>(root));
}

}  // namespace desktop
