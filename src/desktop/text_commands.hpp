#pragma once
// The text product feature's commands (its cancel is among the shell's small commands).
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply build_local_text_command(CommandContext& context);    // {connection, request, projectId, jobId}
Reply export_local_text_command(CommandContext& context);   // {connection, projectId, jobId, format}
Reply release_local_text_command(CommandContext& context);  // {connection, projectId}

}  // namespace desktop
