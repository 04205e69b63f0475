#pragma once
// The Maker's commands.
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply build_local_maker_command(CommandContext& context);    // {connection, request, projectId, jobId, knownPreview?}
Reply export_local_maker_command(CommandContext& context);   // {connection, projectId, jobId, snapshotKey, format}
Reply release_local_maker_command(CommandContext& context);  // {connection, projectId}
Reply cancel_local_maker_command(CommandContext& context);   // {jobId}

}  // namespace desktop
