#pragma once
// The timetable feature's commands.
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply build_local_timetable_command(CommandContext& context);  // {connection, request, projectId, jobId}

}  // namespace desktop
