#include "platform/run.hpp"

#include "desktop/dispatcher.hpp"
#include "desktop/gate.hpp"
#include "desktop/ipc_router.hpp"
#include "desktop/native_state.hpp"
#include "desktop/service_connection.hpp"
#include "desktop/startup.hpp"
#include "desktop/web_painting.hpp"
#include "platform/assets_scheme.hpp"
#include "platform/bridge.hpp"
#include "platform/dialogs.hpp"
#include "platform/facilities.hpp"
#include "platform/keyring.hpp"
#include "platform/local_service.hpp"
#include "platform/popups.hpp"

#include "resources/loader.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace desktop {
namespace {

[[noreturn]] void fail_start(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(kStartupFailureStatus);
}

struct Shell {
    std::unique_ptr<ApplicationContext> context;
    StateRegistry states;
    std::unique_ptr<platform::GtkDialogs> dialogs;
    std::unique_ptr<CommandHandler> gate;
    std::unique_ptr<FacilityOps> facility_ops;
    std::unique_ptr<IpcRouter> router;
    platform::Facilities facilities;
    GtkWidget* main_window = nullptr;
    std::string executable;          // resolved at start: an update replaces the file at this path
    std::vector<std::string> argv;
    WebKitWebContext* web_context = nullptr;
    std::map<WebKitWebView*, std::string> labels;  // web views the shell created
    WebKitWebView* main_view = nullptr;
    bool automation = false;
    std::optional<std::string> setup_error;
    std::unique_ptr<platform::LocalService> local_service;
    std::string page_policy;   // the content-security policy, naming the local service's origin
    std::string service_info;  // what the page learns of its service, as a JSON object
};

Shell* g_shell = nullptr;


// "http://127.0.0.1:" and one to five digits, nothing else (so it is safe inside a script string).
bool is_loopback_origin(const char* origin) {
    const std::string_view text(origin);
    const std::string_view prefix = "http://127.0.0.1:";
    if (text.substr(0, prefix.size()) != prefix) return false;
    const std::string_view port = text.substr(prefix.size());
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

// The page learns that it runs inside the shell from this flag, set before any of its scripts run.
// Under the test switch it also learns that it is driven by the end-to-end tests, which lets them
// mount single components (see web/shell/automationMounts.jsx).
WebKitUserContentManager* desktop_flag_content(bool automation, const std::string& service_info) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Only the shell's own pages: a foreign page shown in the window is not in desktop mode.
    const gchar* const own_pages[] = {"varnok://localhost/*", nullptr};
    std::string source = automation ? "window.__VARNOK_DESKTOP__ = true; window.__VARNOK_AUTOMATION__ = true;"
                                    : "window.__VARNOK_DESKTOP__ = true;";
    // The tests' stand-in for the maker's service, on this machine only; the page checks the
    // same form again before it uses it.
    if (const char* origin = std::getenv("VARNOK_SERVICE_ORIGIN"); automation && origin && is_loopback_origin(origin))
        source += std::string(" window.__VARNOK_SERVICE_ORIGIN__ = \"") + origin + "\";";
    // The service base URL of this run and, when the application serves itself, the token its
    // local service accepts (so that the page connects to it on its own) or why it did not start.
    source += " window.__VARNOK_SERVICE__ = " + service_info + ";";
    WebKitUserScript* flag = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(content, flag);
    webkit_user_script_unref(flag);
    return content;
}

std::string own_executable() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

gboolean restart_now(gpointer) {
    std::vector<char*> args;
    for (std::string& a : g_shell->argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(g_shell->executable.c_str(), args.data());
    std::fprintf(stderr, "varnok: restart failed: %s\n", std::strerror(errno));
    return G_SOURCE_REMOVE;
}

// The answer to the page goes out first; the process image is replaced on the next turn of the loop.
std::optional<std::string> schedule_restart() {
    if (g_shell->executable.empty()) return std::string("the running executable cannot be found");
    g_idle_add(restart_now, nullptr);
    return std::nullopt;
}

// Starts the local service where this build serves itself, before the page exists: the page's
// policy and its service address name the port it listens on.
void start_local_service(Shell& shell) {
    common::Json info = common::Json::object();
    if (local_service_build()) {
        local_service::ListenPlan plan =
            local_service::listen_plan(std::getenv("VARNOK_LOCAL_SERVICE_PORT"), shell.automation);
        if (!plan.warning.empty()) std::fprintf(stderr, "varnok: %s\n", plan.warning.c_str());
        if (plan.start) {
            local_service::Settings settings;
            settings.tokens.push_back(local_service::new_token());
            // A connection remembered in an earlier run carries that run's token: it stays valid.
            auto native = shell.states.get<NativeState>();
            CredentialStore* store = installed_credential_store();
            std::error_code ec;
            if (native && store && std::filesystem::exists(native->root / kServiceConnectionFile, ec)) {
                TokenRead read = store->read_token();
                if (read.ok && read.token && read.token->size() >= 24) settings.tokens.push_back(*read.token);
            }
            settings.runtime_dir = resources::own_resource_dir() / local_service::kRuntimeFolder;
            info["token"] = settings.tokens.front();
            auto started = platform::LocalService::start(std::move(settings), plan.port);
            if (started.service) {
                shell.local_service = std::move(started.service);
                const std::string origin = shell.local_service->origin();
                set_service_base_url(origin);
                shell.page_policy = local_service::policy_naming(shell.page_policy, origin);
                std::fprintf(stderr, "varnok: local service on %s\n", origin.c_str());
            } else {
                info.erase("token");
                info["error"] = started.error;
                std::fprintf(stderr, "varnok: %s\n", started.error.c_str());
            }
        }
    }
    info["url"] = service_base_url();
    info["local"] = local_service_build();
    shell.service_info = common::dump_compact(info);
}

std::optional<std::string> build_main_window(Shell& shell, const WindowEntry& entry) {
    start_local_service(shell);
    WebKitUserContentManager* content = desktop_flag_content(shell.automation, shell.service_info);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                                       "user-content-manager", content,
                                                       "is-controlled-by-automation", shell.automation ? TRUE : FALSE,
                                                       nullptr));
    g_object_unref(content);
    if (!view) return std::string("cannot create the web view");
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, entry.devtools ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    platform::install_new_window_handler(view, [&shell](WebKitWebView* popup, const std::string& label) {
        shell.labels[popup] = label;
        g_signal_connect(popup, "destroy", G_CALLBACK(+[](WebKitWebView* v, gpointer) { g_shell->labels.erase(v); }),
                         nullptr);
    });
    shell.labels[view] = entry.label;
    shell.main_view = view;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    shell.main_window = window;
    gtk_window_set_title(GTK_WINDOW(window), entry.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), entry.width, entry.height);
    GdkGeometry hints{};
    hints.min_width = entry.min_width;
    hints.min_height = entry.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), entry.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), entry.decorations);
    const WindowIcon& icon = shell.context->default_window_icon;
    GBytes* icon_bytes = g_bytes_new_static(icon.rgba, icon.size);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(icon_bytes);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    std::string url = std::string(kAssetOrigin) + "/" + entry.page;
    webkit_web_view_load_uri(view, url.c_str());
    gtk_widget_show_all(window);
    if (entry.focus) gtk_window_present(GTK_WINDOW(window));
    return std::nullopt;
}

gboolean run_setup_once(gpointer) {
    Shell& shell = *g_shell;
    shell.setup_error = run_setup_hook(
        shell.states, *shell.context, [](const char* name) { return std::getenv(name); },
        [&](const WindowEntry& entry) { return build_main_window(shell, entry); });
    if (shell.setup_error) gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// Test switch: lets WebKitWebDriver drive the main view. Never set in normal use.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return g_shell->main_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    auto v = g_shell->context->package.version;
    webkit_application_info_set_version(info, v.major, v.minor, v.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

}  // namespace

void run(int argc, char** argv) {
    // Before any thread starts, and before the web process that inherits the environment.
    if (wants_cpu_painting([](const char* name) { return std::getenv(name); }, "/dev/dri"))
        setenv(kCpuPaintingVariable, "1", 0);
    auto* shell = new Shell;  // lives for the process
    g_shell = shell;
    shell->executable = own_executable();
    shell->argv.assign(argv, argv + argc);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) shell->automation = true;

    // Facilities, then the gate around the dispatcher.
    shell->facilities.register_dialogs();
    shell->facilities.register_updater();
    shell->facilities.register_process();
    shell->dialogs = std::make_unique<platform::GtkDialogs>(
        [] { return g_shell->main_window ? GTK_WINDOW(g_shell->main_window) : nullptr; });
    static auto credentials = platform::secret_service_store();
    install_credential_store(credentials.get());
    shell->gate = std::make_unique<CommandGate>(
        std::make_unique<Dispatcher>(command_table(), shell->states, *shell->dialogs));

    // The application context is built on a thread of its own with an 8 MiB stack.
    PageAssetSet assets = embedded_page_assets();
    bool context_failed = false;
    auto thread_error = run_on_context_thread([&] {
        try {
            shell->context = std::make_unique<ApplicationContext>(build_application_context(std::move(assets)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed to create the generated application context: %s\n", e.what());
            context_failed = true;
        }
    });
    if (thread_error) fail_start(*thread_error);
    if (context_failed) std::_Exit(kStartupFailureStatus);

    // Build and run the application.
    if (!gtk_init_check(&argc, &argv)) fail_start(std::string(kStartFailed) + ": cannot open the display");
    if (auto err = shell->facilities.initialise(shell->context->config, shell->executable, shell->automation))
        fail_start(std::string(kStartFailed) + ": " + *err);

    shell->web_context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell->web_context);
    for (const char* scheme : {kAssetScheme, kIpcScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    shell->page_policy = shell->context->config.content_security_policy;
    platform::register_asset_scheme(shell->web_context, shell->context.get(), &shell->page_policy);
    shell->facility_ops = std::make_unique<FacilityOps>(
        FacilityHooks{schedule_restart, shell->facilities.updater(), shell->facilities.channels()});
    shell->router = std::make_unique<IpcRouter>(shell->context->grants, *shell->facility_ops, *shell->gate);
    platform::register_ipc_scheme(shell->web_context, shell->router.get(), [](WebKitWebView* view) {
        auto it = g_shell->labels.find(view);
        return it == g_shell->labels.end() ? std::string() : it->second;
    });
    if (shell->automation) {
        webkit_web_context_set_automation_allowed(shell->web_context, TRUE);
        g_signal_connect(shell->web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    g_idle_add_full(G_PRIORITY_HIGH, run_setup_once, nullptr, nullptr);
    gtk_main();
    if (shell->setup_error) fail_start(setup_failure_message(*shell->setup_error));
}

}  // namespace desktop
