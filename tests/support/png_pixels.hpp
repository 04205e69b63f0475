#pragma once
// A PNG that rsvg-convert drew, as RGBA pixels, read by the development tools' own PNG reader.
#include "../../tools/png_image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Rgba {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, row after row
    std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return pixels[(y * width + x) * 4 + 3]; }
};

inline std::optional<Rgba> decode_rgba_png(const std::string& png) {
    std::optional<tools_png::Image> image = tools_png::decode(png);
    if (!image) return std::nullopt;
    return Rgba{image->width, image->height, std::move(image->rgba)};
}

}  // namespace testing_support
