#pragma once
// The system's file chooser behind the commands' dialog interface. GTK runs only on the main
// thread: a pool thread posts the request to the main loop and waits for the user's answer.
#include "desktop/dialogs.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace platform {

class GtkDialogs : public desktop::DialogProvider {
public:
    // `parent` gives the window the dialog belongs to (may give null), read on the main thread.
    explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

    std::optional<std::filesystem::path> pick_open(const desktop::FileFilter& filter) override;
    std::optional<std::filesystem::path> pick_save(const std::string& default_name,
                                                   const desktop::FileFilter& filter) override;

private:
    std::optional<std::filesystem::path> ask(GtkFileChooserAction action, const std::string& default_name,
                                             const desktop::FileFilter& filter);
    std::function<GtkWindow*()> parent_;
    std::string last_folder_;  // the folder of the last chosen file; main thread only
};

}  // namespace platform
