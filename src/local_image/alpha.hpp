#pragma once
// Colour bleed before a picture with transparency is enlarged: every pixel that is not a site pixel
// (alpha below 128) takes the colour of its nearest site pixel, found by an exact squared Euclidean
// distance transform, so the model never sees the arbitrary colour of an invisible pixel.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace local_image {

struct PreparedAlpha {
    std::vector<std::uint8_t> colour;                // RGBA, width x height x 4, alpha 255
    std::optional<std::vector<std::uint8_t>> alpha;  // R = G = B = the pixel's alpha, A = 255
    bool all_transparent = false;
};

struct Envelope {
    std::vector<double> distance;    // squared distance to the nearest site
    std::vector<std::size_t> index;  // that site's position
};

// The lower envelope of the parabolas (q - p)^2 + f[p]: exact, linear in n. A position exactly
// between two equally near sites takes the earlier one. `f` must not be empty.
Envelope edt(std::span<const double> f);

// `rgba` holds width x height x 4 bytes (the caller has checked it).
PreparedAlpha prepare_alpha(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba);

}  // namespace local_image
