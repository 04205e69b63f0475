#pragma once
// The local image commands: the cut-out and the enlargements as one job at a time, its cancel and
// how far it is.
#include "desktop/dispatcher.hpp"

namespace desktop {

// {connection, action, image, jobId, points?} -> {width, height, rgba}
Reply process_local_image_command(CommandContext& context);
// {jobId} -> null
Reply cancel_local_image_command(CommandContext& context);
// {jobId} -> {done, total} of the running job of that id, or null
Reply local_image_progress_command(CommandContext& context);

}  // namespace desktop
