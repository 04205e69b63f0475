#include "desktop/updater/install.hpp"

#include "storage/atomic_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace desktop::updater {

std::optional<std::string> install_executable(const std::filesystem::path& target, std::string_view package) {
    if (package.empty()) return std::string("the package is empty");
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return "the installed program cannot be read: " + std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return std::string("the installed program is not a regular file");
    // Only the permission bits: a set-id bit is never carried over to a downloaded file.
    if (auto failed = storage::atomic_file::replace(target, package, st.st_mode & 0777))
        return "the package cannot be installed: " + failed->message;
    return std::nullopt;
}

}  // namespace desktop::updater
