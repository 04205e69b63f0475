/*
 * Answers file dialogs from a prepared script instead of a user. The constructor splits the script
 * into answers, and both dialog kinds draw on that one list through a shared helper, so the
 * answers must stand in the order the dialogs will open. The helper records each question and
 * advances the position under the mutex, so calls from several threads never get the same line.
 */
#include "desktop/dialogs.hpp"

namespace desktop {
namespace {

std::string describe(const FileFilter& filter) {
    std::string out = filter.name + " (";
    // Extensions "stl" and "3mf" under the name "Mesh" give "Mesh (*.stl, *.3mf)".
    for (std::size_t i = 0; i < filter.extensions.size(); ++i) out += (i ? ", *." : "*.") + filter.extensions[i];
    return out + ")";
}

}  // namespace

ScriptedDialogs::ScriptedDialogs(std::string_view script) {
    std::size_t start = 0;
    // For "a\nb" the starts are 0 and 2, and then 4, past size 3, which ends the loop. A start
    // equal to the size gives one empty line, which is skipped.
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string line(script.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) answers_.push_back(std::move(line));
        start = end + 1;
    }
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_open(const FileFilter& filter) {
    return next("open " + describe(filter));
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_save(const std::string& default_name,
                                                                const FileFilter& filter) {
    return next("save " + default_name + " " + describe(filter));
}

std::vector<std::string> ScriptedDialogs::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

std::optional<std::filesystem::path> ScriptedDialogs::next(std::string question) {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is looked up, so cancelled dialogs and those past the end of the
    // script show up in the record too.
    asked_.push_back(std::move(question));
    if (used_ >= answers_.size()) return std::nullopt;
    const std::string& answer = answers_[used_++];
    if (answer == "cancel") return std::nullopt;
    return std::filesystem::path(answer);
}

}  // namespace desktop
