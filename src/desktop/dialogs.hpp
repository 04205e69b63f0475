#pragma once
// The native open and save dialogs as the file commands see them. Each call blocks until the user
// answers, so it is made from a blocking-pool thread, never from the main thread. The desktop
// build shows the system's file chooser; headless runs answer from a script.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// One named extension filter, such as {"Dự án Varnok", {"kvrproj"}}; extensions without the dot.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // The chosen file, or nothing when the user cancels.
    virtual std::optional<std::filesystem::path> pick_open(const FileFilter& filter) = 0;
    // The chosen destination, or nothing when the user cancels. The dialog itself asks before an
    // existing file is replaced.
    virtual std::optional<std::filesystem::path> pick_save(const std::string& default_name,
                                                           const FileFilter& filter) = 0;
};

// Answers dialogs in order from a script: one line per dialog, a path or "cancel". Blank lines
// are skipped. When the script runs out, every further dialog is cancelled.
class ScriptedDialogs : public DialogProvider {
public:
    explicit ScriptedDialogs(std::string_view script);

    std::optional<std::filesystem::path> pick_open(const FileFilter& filter) override;
    std::optional<std::filesystem::path> pick_save(const std::string& default_name, const FileFilter& filter) override;

    // What each dialog was asked with, in order ("open <filter>" / "save <name> <filter>").
    std::vector<std::string> asked() const;

private:
    std::optional<std::filesystem::path> next(std::string question);

    mutable std::mutex mutex_;
    std::vector<std::string> answers_;
    std::size_t used_ = 0;
    std::vector<std::string> asked_;
};

}  // namespace desktop
