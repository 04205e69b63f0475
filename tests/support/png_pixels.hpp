#pragma once
// Just enough PNG reading to look at what rsvg-convert drew: 8-bit RGBA, not interlaced.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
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
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
    Rgba image;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::uint32_t length = be32(at);
        std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) return std::nullopt;
        if (type == "IHDR") {
            image.width = be32(at + 8);
            image.height = be32(at + 12);
            // bit depth 8, colour type 6 (RGBA), no interlace
            if (png[at + 16] != 8 || png[at + 17] != 6 || png[at + 20] != 0) return std::nullopt;
        } else if (type == "IDAT") {
            compressed += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = std::size_t(image.width) * 4;
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
        raw_size != raw.size())
        return std::nullopt;
    image.pixels.assign(stride * image.height, 0);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &image.pixels[y * stride];
        const std::uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return std::nullopt;
            }
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return image;
}

}  // namespace testing_support
