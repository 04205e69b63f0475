#pragma once
// The geometry programs the executable carries, bundled and gzip-compressed at build time
// ("timetable.js.gz", "text.js.gz"), and the WebAssembly modules they build with: the manifold
// library ("__manifold.wasm") and the HarfBuzz text shaper ("__harfbuzz.wasm").
#include <cstdint>
#include <span>
#include <string_view>

namespace common {

// The bytes of NAME; empty for a name not carried.
std::span<const std::uint8_t> embedded_geometry(std::string_view name);

}  // namespace common
