#pragma once
// The layer-banded print of the raised art: the colours stacked in tiers, each height band of the
// art one colour, so that a printer with one nozzle prints the art by changing filament at the
// band boundaries. Without a core every band spreads under the tiers above it; with the core
// ("bandCore") the art is filled with the base colour and each colour keeps only its top cap.
#include "common/json.hpp"
#include "maker/contours.hpp"
#include "maker/products.hpp"
#include "maker/result.hpp"

#include <functional>
#include <string>
#include <vector>

namespace maker::products::layer_band {

// One colour of the art: its palette index, the height asked for it, its pixels and how many.
struct Colour {
    std::size_t index = 0;
    double height = 0;
    contours::Mask mask;
    std::size_t area = 0;
    std::string hex;
};

// A colour's tier: its band runs from `bottom` to `top` above the art's foot; with the core its
// own colour starts at `cap_bottom` (the base colour fills below it).
struct Tier {
    std::size_t colour = 0;  // position in the colour list
    double bottom = 0, top = 0, cap_bottom = 0;
};

// The tiers bottom first: colours in the order of the heights asked (the larger area lower on a
// tie), every top a whole number of layers (`layerH`) and at least `layerStep` layers above the
// one below; with the core, the step is also at least the cap (`bandCap`) so that no two caps
// share a layer. Adds a warning for what it had to adjust.
std::vector<Tier> plan(const std::vector<Colour>& colours, const common::Json& values,
                       std::vector<std::string>& warnings);

struct Build {
    double z_art = 0;
    std::string base_color;
    bool core = false;
    // Splits a mask into separate pieces (empty: none to build), or nullptr to keep it whole.
    std::function<Result<std::vector<contours::Mask>>(const contours::Mask&)> split;
    std::function<Result<std::vector<contours::Region>>(const contours::Mask&)> trace;
};

// Pushes the band parts: "Mau-<i+1>" (and "-<k>" for several pieces) in the colour's own hex,
// and with the core "Mau-<i+1>-loi" in the base colour with the role "base".
Result<Done> push_bands(std::vector<Part>& parts, const std::vector<Colour>& colours, const std::vector<Tier>& tiers,
                        const Build& build, const common::CancelFlag& cancel);

}  // namespace maker::products::layer_band
