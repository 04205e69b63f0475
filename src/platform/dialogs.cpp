#include "platform/dialogs.hpp"

#include <cctype>
#include <cstdio>
#include <future>

namespace platform {
namespace {

struct DialogRequest {
    GtkFileChooserAction action;
    std::string default_name;
    desktop::FileFilter filter;
    const std::function<GtkWindow*()>* parent;
    std::string* last_folder;  // read and written on the main thread only
    std::promise<std::optional<std::filesystem::path>> answer;
};

bool is_folder(const char* path) { return path && *path && g_file_test(path, G_FILE_TEST_IS_DIR); }

// Where a chooser opens when the program names no folder of its own. GTK alone would open the
// process's working folder, which means nothing to the user; a desktop chooser opens where the
// user last saved or opened a file, else in the user's pictures (for pictures) or documents.
std::string start_folder(const std::string& last, const desktop::FileFilter& filter) {
    if (is_folder(last.c_str())) return last;
    bool picture = false;
    for (const std::string& ext : filter.extensions) {
        std::string lower;
        for (unsigned char c : ext) lower += static_cast<char>(std::tolower(c));
        picture = picture || lower == "png" || lower == "svg";
    }
    const char* special = g_get_user_special_dir(picture ? G_USER_DIRECTORY_PICTURES : G_USER_DIRECTORY_DOCUMENTS);
    if (is_folder(special)) return special;
    return g_get_home_dir();
}

// GTK's patterns are case-sensitive; "*.[sS][tT][lL]" takes "model.STL" too.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<DialogRequest*>(data);
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(file);
            g_free(file);
            *request->last_folder = chosen->parent_path().string();
        }
    }
    g_object_unref(dialog);
    request->answer.set_value(std::move(chosen));  // the waiting thread owns `request` from here on
}

gboolean show_dialog(gpointer data) {
    auto* request = static_cast<DialogRequest*>(data);
    const bool save = request->action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWindow* parent = (*request->parent) ? (*request->parent)() : nullptr;
    // No title of our own: the system's chooser names itself, as it does for every other program.
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(nullptr, parent, request->action, save ? "_Lưu" : "_Mở", "_Hủy");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (!request->filter.extensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request->filter.name.c_str());
        for (const std::string& ext : request->filter.extensions)
            gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    gtk_file_chooser_set_current_folder(chooser, start_folder(*request->last_folder, request->filter).c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, request->default_name.c_str());
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    g_signal_connect(native, "response", G_CALLBACK(on_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::filesystem::path> GtkDialogs::ask(GtkFileChooserAction action, const std::string& default_name,
                                                     const desktop::FileFilter& filter) {
    // Waiting here on the main thread would stop the very loop that shows the dialog.
    if (g_main_context_is_owner(g_main_context_default())) {
        std::fprintf(stderr, "varnok: a file dialog was asked for on the main thread; answering cancel\n");
        return std::nullopt;
    }
    DialogRequest request{action, default_name, filter, &parent_, &last_folder_, {}};
    auto answer = request.answer.get_future();
    g_main_context_invoke(nullptr, show_dialog, &request);
    return answer.get();
}

std::optional<std::filesystem::path> GtkDialogs::pick_open(const desktop::FileFilter& filter) {
    return ask(GTK_FILE_CHOOSER_ACTION_OPEN, {}, filter);
}

std::optional<std::filesystem::path> GtkDialogs::pick_save(const std::string& default_name,
                                                           const desktop::FileFilter& filter) {
    return ask(GTK_FILE_CHOOSER_ACTION_SAVE, default_name, filter);
}

}  // namespace platform
