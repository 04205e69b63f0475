#include "desktop/startup.hpp"

#include "desktop/native_state.hpp"
#include "native_image/state.hpp"
#include "native_keycap/state.hpp"
#include "native_maker/state.hpp"
#include "native_text/state.hpp"
#include "native_timetable/state.hpp"

#include <pthread.h>

#include <cstring>
#include <system_error>

namespace desktop {

ApplicationContext build_application_context(PageAssetSet assets) {
    ApplicationContext ctx;
    ctx.config = built_in_config();
    ctx.package = package_info();
    ctx.default_window_icon = default_window_icon();
    ctx.assets = std::move(assets);
    return ctx;
}

std::optional<std::string> run_on_context_thread(const std::function<void()>& build) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    int rc = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&build));
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc);
    pthread_join(thread, nullptr);
    return std::nullopt;
}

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

std::optional<std::string> run_setup_hook(StateRegistry& registry, const ApplicationContext& context,
                                          const std::function<const char*(const char*)>& env,
                                          const std::function<std::optional<std::string>(const WindowEntry&)>& build_main_window) {
    DataRootResult root = resolve_data_root(env, context.config.identifier);
    if (!root.path) return root.error;
    if (auto err = create_data_root(*root.path)) return err;
    register_states(registry, *root.path);
    const WindowEntry* main = context.config.window(kMainLabel);
    if (!main) return std::string("no window entry labelled main");
    return build_main_window(*main);
}

std::string setup_failure_message(const std::string& error) {
    return "Failed to setup app: error encountered during setup hook: " + error;
}

}  // namespace desktop
