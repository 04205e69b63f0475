#pragma once
// The keycap and charm feature's commands: builds from ready outlines, the character product
// from a text and a font, and the cancel of the running build.
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply build_local_keycaps_command(CommandContext& context);            // {input, jobId} -> mesh result
Reply build_local_charms_command(CommandContext& context);             // {input, jobId} -> mesh result
Reply build_local_character_product_command(CommandContext& context);  // {connection, product, request, jobId}
Reply cancel_local_keycaps_command(CommandContext& context);           // {jobId} -> null

}  // namespace desktop
