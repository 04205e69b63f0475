#pragma once
// The timetable feature's commands.
#include "desktop/dispatcher.hpp"

#include <string>

namespace desktop {

Reply build_local_timetable_command(CommandContext& context);    // {connection, request, projectId, jobId}
Reply export_local_timetable_command(CommandContext& context);   // {connection, projectId, jobId}
Reply release_local_timetable_command(CommandContext& context);  // {connection, projectId}
Reply cancel_local_timetable_command(CommandContext& context);   // {jobId}

// File bytes as the page receives them from an export: a JSON array of numbers 0 to 255.
Reply byte_array_answer(const std::string& bytes);

}  // namespace desktop
