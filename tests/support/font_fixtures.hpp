#pragma once
// The fonts the installed-font tests put into folders of their own: the small ones written by
// tools/make-font-fixtures.py, and a few real ones from Debian's font packages and node_modules.
#include "process.hpp"
#include "temp_dir.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

inline std::filesystem::path fixture_font(const std::string& name) {
    return std::filesystem::path(VARNOK_BINARY_DIR) / "fixtures" / "installed_fonts" / name;
}

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline const std::filesystem::path kBeVietnamBold = std::filesystem::path(VARNOK_SOURCE_DIR) /
                                                    "node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf";

// Copies `from` to `to`, making the folders on the way.
inline void put(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// "system:" and the digest as the sha256sum program prints it.
inline std::string sha256sum_id(const std::filesystem::path& file) {
    std::optional<std::string> out = test_support::run_capture({"sha256sum", "--", file.string()});
    if (!out || out->size() < 64) return "sha256sum failed for " + file.string();
    return "system:" + out->substr(0, 64);
}

}  // namespace testing_support
