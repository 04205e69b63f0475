#pragma once
#include <string_view>

namespace native_js::jsc {

// The browser globals that the geometry programs (and the libraries bundled into them) expect
// and a bare engine context lacks: console, self, TextEncoder, TextDecoder, atob, btoa,
// navigator, structuredClone and performance. Evaluated before every program.
std::string_view shim_script();

}  // namespace native_js::jsc
