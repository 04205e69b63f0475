#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace native_js {

// One entry of a build's byte table: the script finds `bytes` under `name` in `__kvr_font_bytes`.
// Mostly fonts, but any payload a script needs (a WebAssembly module, say) travels the same way.
// Both views borrow from the caller for one build; the host copies what it hands to the engine.
struct FontInput {
    std::string_view name;               // 1 to 160 bytes of UTF-8
    std::span<const std::uint8_t> bytes;  // at least 1 byte
};

}  // namespace native_js
