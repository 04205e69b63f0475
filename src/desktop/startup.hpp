#pragma once
// The parts of start-up that need no window system: the application context, the data root,
// the registration of the shared states and the texts with which start-up fails.
#include "desktop/config.hpp"
#include "desktop/page_assets.hpp"
#include "desktop/permissions.hpp"
#include "desktop/state_registry.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace desktop {

// Built once on the context thread; immutable afterwards.
struct ApplicationContext {
    BuiltInConfig config;
    PackageInfo package;
    std::optional<WindowIcon> app_icon;  // none
    WindowIcon default_window_icon;
    permissions::GrantTable grants;
    PageAssetSet assets;
};

ApplicationContext build_application_context(PageAssetSet assets);

// Runs `build` on a thread with an 8 MiB stack and joins it at once. Returns the error text
// ("unable to create thread with 8MiB stack: …") when the thread cannot be started.
std::optional<std::string> run_on_context_thread(const std::function<void()>& build);

inline constexpr std::size_t kContextThreadStack = 8'388'608;
inline constexpr int kStartupFailureStatus = 101;
inline constexpr const char* kStartFailed = "Không khởi chạy được Varnok.";

// The per-user data directory joined with the identifier. `env` reads an environment variable.
struct DataRootResult {
    std::optional<std::filesystem::path> path;
    std::string error;
};
DataRootResult resolve_data_root(const std::function<const char*(const char*)>& env, const std::string& identifier);

// Creates the root with all missing parents; an existing directory is no error. The temporary files
// a killed save left in the root or one of its folders, and that no writer holds, are removed.
std::optional<std::string> create_data_root(const std::filesystem::path& root);

// Registers the six feature states in their fixed order.
void register_states(StateRegistry& registry, const std::filesystem::path& root);

// The whole setup hook: data root, states, then the main window through `build_main_window`.
// Returns the error text on failure (the caller prefixes the framework's message).
std::optional<std::string> run_setup_hook(StateRegistry& registry, const ApplicationContext& context,
                                          const std::function<const char*(const char*)>& env,
                                          const std::function<std::optional<std::string>(const WindowEntry&)>& build_main_window);

std::string setup_failure_message(const std::string& error);

}  // namespace desktop
