// Handing a listed font to a builder. The registry only says where the file was; the file is
// read again and must still be the same regular file under the same folder with the same bytes,
// so a font that was edited, moved or swapped for a link is never served under its old name.
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/paths.hpp"

#include <system_error>

namespace installed_fonts {
namespace {

enum class Lookup { Found, Missing, Poisoned };

// Holds the lock only to copy the one entry.
Lookup look_up(Registry& registry, const std::string& id, RegisteredFont& out) {
    auto cell = registry.cell().lock();
    if (cell.poisoned()) return Lookup::Poisoned;
    auto it = cell->find(id);
    if (it == cell->end()) return Lookup::Missing;
    out = it->second;
    return Lookup::Found;
}

}  // namespace

fonts::Result<std::string> font_bytes(Registry& registry, std::string_view id_text) {
    if (!is_system_font_id(id_text)) return fonts::fail(unavailable());
    std::string id(id_text);
    RegisteredFont entry;
    Lookup found = look_up(registry, id, entry);
    if (found == Lookup::Missing) {
        // The list the page holds may be newer than ours (another scan ended first), or the
        // font was installed since: look once more.
        auto scan = discover(registry);
        if (!scan) return fonts::fail(scan.error());
        found = look_up(registry, id, entry);
    }
    if (found != Lookup::Found) return fonts::fail(unavailable());

    std::error_code ec;
    std::filesystem::path now = std::filesystem::canonical(entry.path, ec);
    if (ec || now != entry.path || !lies_under(now, entry.root)) return fonts::fail(unavailable());
    fonts::Result<std::string> bytes = read_bounded(now);
    if (!bytes) return bytes;
    if (content_id(*bytes) != id || !metadata(*bytes)) return fonts::fail(unavailable());
    return bytes;
}

fonts::Result<std::string> font_bytes(std::string_view id) { return font_bytes(registry(), id); }

}  // namespace installed_fonts
