#pragma once
// The commands the shell answers itself, and the cancel pattern the builders share.
#include "common/job_slot.hpp"
#include "desktop/dispatcher.hpp"

#include <string>

namespace desktop {

inline constexpr const char* kPublisherWebsite = VARNOK_PUBLISHER_WEBSITE;

// Starts the system's URL opener with the publisher's address; the child is reaped in the
// background so that no zombie is left behind per click.
Reply open_publisher_website(CommandContext& ctx);

Reply cancel_local_text(CommandContext& ctx);
Reply load_service_connection(CommandContext& ctx);
Reply save_service_connection(CommandContext& ctx);

// Runs `program` with one argument, inheriting the standard streams; false when it cannot start.
bool spawn_detached(const std::string& program, const std::string& argument);

}  // namespace desktop
