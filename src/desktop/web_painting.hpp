#pragma once

#include <filesystem>
#include <functional>

namespace desktop {

// WebKit paints the page's layers with Skia on the GPU. Where the only GL on the machine is Mesa's
// software renderer (no DRM render node, or software forced), every Skia shader the first frame
// needs is first compiled by LLVM on the compositor's thread: a few hundred milliseconds before
// the launcher appears, and again whenever new content needs a new shader. Painting on the CPU is
// then the faster path. WebKit reads the choice from its environment, which its web process
// inherits; a choice the user made there is kept.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// True when the shell should ask for CPU painting: no choice in the environment, and the GL is
// software. `dri` is the folder of the DRM device nodes (/dev/dri).
bool wants_cpu_painting(const std::function<const char*(const char*)>& env, const std::filesystem::path& dri);

}  // namespace desktop
