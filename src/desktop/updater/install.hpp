#pragma once
// Installing a verified package on this build: the package is the new executable, and it takes
// the place of the installed one by one rename in the executable's own folder, so that the
// program at that path is always either the old file or the whole new one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace desktop::updater {

// `target` must be an existing regular file; the new file gets its permission bits. Answers the
// error text when nothing was installed.
std::optional<std::string> install_executable(const std::filesystem::path& target, std::string_view package);

}  // namespace desktop::updater
