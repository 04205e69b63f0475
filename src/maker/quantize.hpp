#pragma once
// The colour quantiser: the Maker picture becomes one palette index per pixel over at most k
// printable colours. Median denoise, CIE Lab, k-means with a k-means++ start driven by a fixed
// pseudo-random sequence (the same picture and settings always give the same palette), merging of
// near-identical colours, majority smoothing, removal of small specks and the background choice.
#include "common/json.hpp"
#include "common/job_slot.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace maker::quantize {

inline constexpr const char* kEmptyImage = "EMPTY_IMAGE";

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint64_t n = 0;  // pixels carrying this colour
    std::string hex;      // "#rrggbb", lower case
};

struct Quantized {
    std::vector<std::int16_t> labels;  // per pixel, row by row; -1 for a transparent pixel
    std::vector<Color> palette;
    std::int16_t background = -1;  // palette index, -1 when the picture is transparent
    bool transparent = false;      // some pixel has alpha below 128
};

struct Lab {
    float L = 0, a = 0, b = 0;
};

// "#" and two lower-case hexadecimal digits per channel.
std::string hex_of(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// {"b", "g", "hex", "n", "r"}.
common::Json to_json(const Color& color);
common::Json to_json(const std::vector<Color>& palette);

// The linear value of an 8-bit sRGB channel, as the quantiser's table holds it.
float linear_channel(std::uint8_t v);
// The Lab value of one pixel as the quantiser computes it.
Lab lab_of(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// rgba: width x height x 4 bytes. k 2..16, denoise 0..3, smooth 0..6, minA 0..100.
Result<Quantized> quantize(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                           std::uint64_t k, std::uint64_t denoise, std::uint64_t smooth, double min_area,
                           const common::CancelFlag& cancel);

// Merges palette entries whose channels each differ by at most 2; renumbers the labels.
void merge(std::vector<std::int16_t>& labels, std::vector<Color>& palette);

// One pass of the 3 x 3 majority filter.
Result<Done> majority(std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                      std::size_t palette_length, const common::CancelFlag& cancel);

// One pass of speck removal: 4-connected components below minimum_size pixels take the
// neighbouring label they touch most.
Result<Done> despeckle(std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                       std::uint64_t minimum_size, const common::CancelFlag& cancel);

}  // namespace maker::quantize
