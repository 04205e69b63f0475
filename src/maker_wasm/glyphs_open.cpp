// The WebAssembly build has no FreeType: its faces come from the Maker's own outline reader.
#include "maker/glyphs.hpp"

namespace maker::glyphs {

std::unique_ptr<Face> open(std::span<const std::uint8_t> font) { return open_sfnt(font); }

}  // namespace maker::glyphs
