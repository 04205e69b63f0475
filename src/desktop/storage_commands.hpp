#pragma once
// The command bodies of the design store and the resource cache. Each reads its arguments, runs
// the file work on the blocking pool and waits for it there; the work itself lives in
// storage/designs and resources/cache.
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply checkpoint_design_command(CommandContext& context);     // {record} -> null
Reply list_designs_command(CommandContext& context);          // {} -> [summary]
Reply load_design_command(CommandContext& context);           // {kind, id} -> record
Reply read_resource_cache_command(CommandContext& context);   // {hash} -> raw blob, empty when not cached
Reply write_resource_cache_command(CommandContext& context);  // raw blob + "x-resource-hash" -> null

}  // namespace desktop
