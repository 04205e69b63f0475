#pragma once
// The commands of the installed fonts. Each scans or reads on the blocking pool and waits; the
// work itself lives in installed_fonts.
#include "desktop/dispatcher.hpp"

namespace desktop {

Reply list_installed_fonts_command(CommandContext& context);   // {} -> [{id, family, style, label}]
Reply installed_font_sample_command(CommandContext& context);  // {id} -> SVG document as a string

}  // namespace desktop
