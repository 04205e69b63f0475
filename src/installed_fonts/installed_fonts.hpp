#pragma once
// The fonts installed on this machine: found by walking the font folders, named by their content
// ("system:" and the SHA-256 of the file), and kept in a registry from identifier to file. A
// registered font's bytes are handed out only after checking that the file is still the one that
// was listed, so a design never gets other letters than the ones the user picked.
#include "common/guarded.hpp"
#include "common/json.hpp"
#include "fonts/result.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installed_fonts {

inline constexpr std::string_view kIdPrefix = "system:";
inline constexpr std::size_t kIdLength = 71;
inline constexpr std::size_t kMinFileBytes = 12;
inline constexpr std::size_t kMaxFileBytes = 33'554'432;  // 32 MiB
inline constexpr std::size_t kMaxScanEntries = 20'000;
inline constexpr int kMaxFolderDepth = 8;  // folder levels below a root that are still searched
inline constexpr std::size_t kMaxNameChars = 200;

struct InstalledFont {
    std::string id;
    std::string family;
    std::string style;
    std::string label;  // family + " — " + style

    bool operator==(const InstalledFont&) const = default;
    // {"id", "family", "style", "label"}, in that order.
    common::OrderedJson to_json() const;
};

struct RegisteredFont {
    std::filesystem::path path;  // canonical, at the time of the scan
    std::filesystem::path root;  // canonical folder under which it was found
};

using RegistryMap = std::map<std::string, RegisteredFont>;

// Where scans look and what the last completed scan found. The program has one (`registry()`);
// tests make their own over folders of their own.
class Registry {
public:
    using Roots = std::function<std::vector<std::filesystem::path>()>;
    explicit Registry(Roots roots) : roots_(std::move(roots)) {}

    std::vector<std::filesystem::path> roots() const { return roots_(); }
    common::Guarded<RegistryMap>& cell() { return cell_; }

private:
    Roots roots_;
    common::Guarded<RegistryMap> cell_;
};

struct FontNames {
    std::string family;
    std::string style;
};

// The one message of every failure here: the page answers it by reloading the list.
const std::string& unavailable();

// The Linux font folders, in search order; the user's two are left out when HOME is unset.
std::vector<std::filesystem::path> default_roots(const char* home);
// The process-wide registry over the default folders (HOME read at each scan).
Registry& registry();

// Walks the registry's folders, swaps the complete result in as its new map and answers the
// fonts sorted; fails only when the registry is poisoned.
fonts::Result<std::vector<InstalledFont>> discover(Registry& registry);
fonts::Result<std::vector<InstalledFont>> enumerate_installed_fonts();

// The bytes of a listed font, re-read and checked against its identifier on every call; an
// unknown identifier is looked for once more by a fresh scan.
fonts::Result<std::string> font_bytes(Registry& registry, std::string_view id);
fonts::Result<std::string> font_bytes(std::string_view id);

// A regular file of 12 bytes to 32 MiB, read whole.
fonts::Result<std::string> read_bounded(const std::filesystem::path& path);
// Family and style from the name table; none when the bytes are no usable single font.
std::optional<FontNames> metadata(std::string_view bytes);
std::string content_id(std::string_view bytes);
bool is_system_font_id(std::string_view text);

}  // namespace installed_fonts
