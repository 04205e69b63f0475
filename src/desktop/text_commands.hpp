#pragma once
// The text product feature's commands.
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply build_local_text_command(CommandContext& context);  // {connection, request, projectId, jobId}

}  // namespace desktop
