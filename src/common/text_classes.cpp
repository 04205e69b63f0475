// The character classes and trimming, apart from the library-backed half of the text operations
// so that the Maker core's WebAssembly build, which has its own decoder, shares them.
#include "common/text.hpp"

namespace common::text {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000: return true;
        default: return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
    }
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::optional<std::string> trim_white_space(std::string_view utf8) {
    auto chars = decode(utf8);
    if (!chars) return std::nullopt;
    std::size_t first = 0, last = chars->size();
    while (first < last && is_white_space((*chars)[first])) ++first;
    while (last > first && is_white_space((*chars)[last - 1])) --last;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = first; i < last; ++i) out += encode((*chars)[i]);
    return out;
}

}  // namespace common::text
