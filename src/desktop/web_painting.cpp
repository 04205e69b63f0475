/*
 * Tells from the environment and the DRM device folder whether the page should be painted on the
 * CPU.
 */
#include "desktop/web_painting.hpp"

#include <string_view>
#include <system_error>

namespace desktop {
namespace {

bool has_render_node(const std::filesystem::path& dri) {
    std::error_code ec;
    // A missing or unreadable folder sets `ec`, which ends the loop and counts as having no render
    // node.
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
        if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
    return false;
}

bool is_set(const char* value) { return value != nullptr && *value != '\0' && std::string_view(value) != "0"; }

}  // namespace

bool wants_cpu_painting(const std::function<const char*(const char*)>& env, const std::filesystem::path& dri) {
    // Even an empty value counts as a choice.
    if (env(kCpuPaintingVariable) != nullptr) return false;
    return is_set(env("LIBGL_ALWAYS_SOFTWARE")) || !has_render_node(dri);
}

}  // namespace desktop
