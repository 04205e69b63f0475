/*
 * Turns a PNG byte string held in memory into plain pixels, and such pixels back into a PNG; no
 * file is opened here. Decoding gathers the compressed chunks, inflates them in one go, undoes the
 * row filters and then widens the samples to four bytes a pixel. Encoding runs the other way but
 * leaves the rows unfiltered. The two functions share no state, and zlib does the compression and
 * the chunk checksums.
 */
#pragma once
// PNG reading and writing for the development tools: 8-bit grey, grey with alpha, RGB and RGBA,
// not interlaced, read into RGBA; written as RGBA.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tools_png {

// After a successful decode, rgba holds width * height * 4 bytes, row after row with no padding.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

inline std::optional<Image> decode(const std::string& png) {
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
    Image image;
    int channels = 0;
    std::string compressed;
    // A chunk takes 12 bytes besides its data: length, type and checksum. Fewer than 12 bytes left
    // over end the loop without an error.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) return std::nullopt;
        if (type == "IHDR") {
            image.width = be32(at + 8);
            image.height = be32(at + 12);
            const int depth = png[at + 16], colour = png[at + 17], interlace = png[at + 20];
            if (depth != 8 || interlace != 0) return std::nullopt;
            // Samples per pixel; 0 marks a colour type that is refused, such as palette (3).
            channels = colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
            // The side limit keeps the RGBA result to at most 16384 * 16384 * 4 bytes, which is 1
            // GiB.
            if (channels == 0 || image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
                return std::nullopt;
        } else if (type == "IDAT") {
            // The image data is one zlib stream that may be split over several chunks, so the
            // pieces are joined before inflating.
            compressed += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    if (channels == 0) return std::nullopt;
    const std::size_t stride = std::size_t(image.width) * channels;
    // A filter byte precedes the samples of a row: an RGB image 2 pixels wide has a stride of 6
    // and takes 7 bytes a row here.
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf raw_size = raw.size();
    // raw_size goes in as the capacity and comes back as the bytes written, so data that is too
    // short is refused as well as data that does not fit.
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
        raw_size != raw.size())
        return std::nullopt;
    std::vector<std::uint8_t> pixels(stride * image.height, 0);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &pixels[y * stride];
        // Prediction uses rows already restored, not the filtered input, so rows must be handled
        // from top to bottom.
        const std::uint8_t* up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
        const std::size_t bpp = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours to the left, above and above left, one whole pixel apart; those outside
            // the image count as 0.
            const int a = i >= bpp ? out[i - bpp] : 0, b = up ? up[i] : 0, c = (up && i >= bpp) ? up[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    // Picks the neighbour closest to a + b - c, ties going to a, then b. With a =
                    // 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is used.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return std::nullopt;
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    for (std::size_t p = 0; p < std::size_t(image.width) * image.height; ++p) {
        const std::uint8_t* s = &pixels[p * channels];
        std::uint8_t* d = &image.rgba[p * 4];
        if (channels <= 2) d[0] = d[1] = d[2] = s[0];
        else d[0] = s[0], d[1] = s[1], d[2] = s[2];
        d[3] = channels == 2 ? s[1] : channels == 4 ? s[3] : 255;
    }
    return image;
}

// rgba must hold at least width * height * 4 bytes, since its size is not checked.
inline std::string encode(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        auto put32 = [&](std::string& s, std::uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
        };
        put32(out, static_cast<std::uint32_t>(data.size()));
        out += body;
        // The checksum covers type and data but not the length, which is why body joins just those
        // two.
        put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
    // Depth 8, colour type 6 (RGBA), then three zeros; the explicit count keeps the zero bytes in
    // the string.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    chunk("IHDR", header);
    std::string raw;
    const std::size_t stride = std::size_t(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Filter type 0, so the row's bytes follow unchanged.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&rgba[y * stride]), stride);
    }
    // Room for the worst case; compress2 then sets size to the bytes used, and the string is cut
    // to that.
    uLongf size = compressBound(raw.size());
    std::string compressed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    compressed.resize(size);
    chunk("IDAT", compressed);
    chunk("IEND", "");
    return out;
}

}  // namespace tools_png
