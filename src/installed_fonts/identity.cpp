// What names an installed font and how its file is read: the content identifier, its check, and
// the bounded read that every scan and every lookup goes through.
#include "common/sha256.hpp"
#include "installed_fonts/installed_fonts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace installed_fonts {

const std::string& unavailable() {
    static const std::string message = "Font máy tính không còn khả dụng. Hãy tải lại danh sách font.";
    return message;
}

common::OrderedJson InstalledFont::to_json() const {
    common::OrderedJson out = common::OrderedJson::object();
    out["id"] = id;
    out["family"] = family;
    out["style"] = style;
    out["label"] = label;
    return out;
}

std::string content_id(std::string_view bytes) { return std::string(kIdPrefix) + common::sha256_hex(bytes); }

bool is_system_font_id(std::string_view text) {
    if (text.size() != kIdLength || !text.starts_with(kIdPrefix)) return false;
    for (char c : text.substr(kIdPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

fonts::Result<std::string> read_bounded(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe put where a font was cannot hold the scan; the status taken
    // from the opened file then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fonts::fail(unavailable());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return fonts::fail(unavailable());
    auto size = static_cast<std::size_t>(status.st_size);
    if (status.st_size < 0 || size < kMinFileBytes || size > kMaxFileBytes) return fonts::fail(unavailable());

    // The file may have changed since its status was taken: read until the end or until it is
    // one byte over the bound, which shows that it grew.
    std::string bytes;
    bytes.reserve(std::min(size, kMaxFileBytes) + 1);
    char chunk[65536];
    while (bytes.size() <= kMaxFileBytes) {
        std::size_t want = std::min(sizeof chunk, kMaxFileBytes + 1 - bytes.size());
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fonts::fail(unavailable());
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (bytes.size() < kMinFileBytes || bytes.size() > kMaxFileBytes) return fonts::fail(unavailable());
    return bytes;
}

}  // namespace installed_fonts
