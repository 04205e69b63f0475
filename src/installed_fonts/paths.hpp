#pragma once
#include <algorithm>
#include <filesystem>

namespace installed_fonts {

// Component by component, so that /fonts-old does not lie under /fonts.
inline bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

}  // namespace installed_fonts
