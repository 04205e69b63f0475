#pragma once
// The project-file commands: open a ".kvrproj" file, let the page accept what was read, save to
// the project's known file or one chosen in a dialog, checkpoint into the journal, recover the
// journal's newest revisions. The file rules live in storage (validation, project_file, journal,
// associations); here are the dialogs, the locks and the replies.
#include "common/json.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/dispatcher.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace desktop {

// What a save answers, keys in this order.
struct SaveReceipt {
    std::string project_id;
    std::uint64_t revision;
    std::filesystem::path path;

    // {"projectId", "revision", "path"}; the path as UTF-8, ill-formed bytes as U+FFFD.
    common::OrderedJson to_json() const;
};

// The one filter of both project dialogs.
FileFilter project_filter();
// The save dialog's proposal: the project's name with the characters that file systems or other
// programs refuse (/ \ * : ? " < > |) replaced by "_", and ".kvrproj" after it.
std::string proposed_file_name(const std::string& project_name);

Reply open_project_command(CommandContext& context);         // {} -> project | null
Reply accept_open_project_command(CommandContext& context);  // {project} -> null (main thread)
Reply save_project_command(CommandContext& context);         // {project, saveAs} -> receipt | null
Reply checkpoint_project_command(CommandContext& context);   // {project} -> null
Reply recover_projects_command(CommandContext& context);     // {} -> [project] (main thread)

}  // namespace desktop
