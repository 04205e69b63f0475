// The scan of the font folders. It walks every root depth first without following links (a link
// could lead out of the font folders, or round in a circle), lists each distinct font file once
// and only at the end, under the lock, swaps its complete map into the registry: concurrent
// scans never see each other's half-built maps, and the last one to end wins.
#include "common/text.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

namespace installed_fonts {
namespace fs = std::filesystem;
namespace {

bool is_font_extension(const fs::path& file) {
    std::string name = file.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "ttf" || ext == "otf";
}

struct Found {
    InstalledFont font;
    std::string sort_key;  // the label, fully lower-cased
};

class Scan {
public:
    // One root; every root of a scan shares the visited folders, the map and the entry budget.
    void walk(const fs::path& root_path) {
        std::error_code ec;
        fs::path root = fs::canonical(root_path, ec);
        if (ec) return;
        std::vector<std::pair<fs::path, int>> stack{{root, 0}};
        while (!stack.empty() && !stopped_) {
            auto [folder, depth] = std::move(stack.back());
            stack.pop_back();
            if (!visited_.insert(folder).second) continue;
            list(folder, depth, root, stack);
        }
    }

    RegistryMap& map() { return map_; }
    std::vector<Found>& found() { return found_; }

private:
    void list(const fs::path& folder, int depth, const fs::path& root, std::vector<std::pair<fs::path, int>>& stack) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (++entries_ > kMaxScanEntries) {
                stopped_ = true;
                return;
            }
            const fs::directory_entry& entry = *it;
            std::error_code type_ec;
            fs::file_status status = entry.symlink_status(type_ec);
            if (type_ec) continue;
            if (fs::is_symlink(status)) continue;
            if (fs::is_regular_file(status)) {
                if (is_font_extension(entry.path())) consider(entry.path(), root);
            } else if (fs::is_directory(status)) {
                if (depth < kMaxFolderDepth) stack.emplace_back(entry.path(), depth + 1);
            }
        }
    }

    void consider(const fs::path& file, const fs::path& root) {
        std::error_code ec;
        fs::path canonical = fs::canonical(file, ec);
        if (ec || !lies_under(canonical, root)) return;
        fonts::Result<std::string> bytes = read_bounded(canonical);
        if (!bytes) return;
        std::optional<FontNames> names = metadata(*bytes);
        if (!names) return;
        std::string id = content_id(*bytes);
        if (map_.contains(id)) return;  // the same bytes elsewhere: the first one found stands
        std::string label = names->family + " — " + names->style;
        std::string key = common::text::lower(label);
        found_.push_back({InstalledFont{id, std::move(names->family), std::move(names->style), std::move(label)},
                          std::move(key)});
        map_.emplace(std::move(id), RegisteredFont{std::move(canonical), root});
    }

    std::set<fs::path> visited_;
    RegistryMap map_;
    std::vector<Found> found_;
    std::size_t entries_ = 0;
    bool stopped_ = false;
};

}  // namespace

std::vector<fs::path> default_roots(const char* home) {
    std::vector<fs::path> roots{"/usr/share/fonts", "/usr/local/share/fonts"};
    // An empty or relative HOME would make the scan search wherever the program was started.
    if (home != nullptr && home[0] == '/') {
        roots.push_back(fs::path(home) / ".local/share/fonts");
        roots.push_back(fs::path(home) / ".fonts");
    }
    return roots;
}

Registry& registry() {
    static Registry instance([] { return default_roots(std::getenv("HOME")); });
    return instance;
}

fonts::Result<std::vector<InstalledFont>> discover(Registry& registry) {
    Scan scan;
    for (const fs::path& root : registry.roots()) scan.walk(root);

    std::vector<Found>& found = scan.found();
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;  // byte order of the UTF-8
        return a.font.id < b.font.id;
    });
    std::vector<InstalledFont> fonts;
    fonts.reserve(found.size());
    for (Found& f : found) fonts.push_back(std::move(f.font));

    auto cell = registry.cell().lock();
    if (cell.poisoned()) return fonts::fail(unavailable());
    *cell = std::move(scan.map());
    return fonts;
}

fonts::Result<std::vector<InstalledFont>> enumerate_installed_fonts() { return discover(registry()); }

}  // namespace installed_fonts
