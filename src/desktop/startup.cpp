/*
 * Prepares what the program needs before its main window can open. The application context gathers
 * configuration, package data, icon, grants and page assets into one value, and a helper runs a
 * given function on a thread with a fixed stack size. The setup hook then works through data root,
 * shared states and window in that order, and the first error text ends it.
 */
#include "desktop/startup.hpp"

#include <pthread.h>

#include <cstring>

namespace desktop {

ApplicationContext build_application_context(PageAssetSet assets) {
    ApplicationContext ctx;
    ctx.config = built_in_config();
    ctx.package = package_info();
    ctx.default_window_icon = default_window_icon();
    ctx.grants = permissions::built_in_grants();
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
    // The thread gets a bare pointer to the caller's function object, so the join below must come
    // before the return. The trampoline restores the const removed here.
    int rc = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&build));
    pthread_attr_destroy(&attr);
    // pthread_create returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0) return std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc);
    pthread_join(thread, nullptr);
    return std::nullopt;
}

std::optional<std::string> run_setup_hook(StateRegistry& registry, const ApplicationContext& context,
                                          const std::function<const char*(const char*)>& env,
                                          const std::function<std::optional<std::string>(const WindowEntry&)>& build_main_window) {
    DataRootResult root = resolve_data_root(env, context.config.identifier);
    if (!root.path) return root.error;
    // The folder must exist before the states are registered with its path; a failure up to here
    // leaves the registry untouched.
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
