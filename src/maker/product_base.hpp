#pragma once
// The base every native product stands on: a flat slab cut to the base outline, in the base
// colour, between two heights. A charm with a separate button gets a socket layer at the bottom
// for the button's pin; a lego tile gets the lego base, built by the lego branch the product
// assembly hands in; every other base is one plain slab.
#include "common/job_slot.hpp"
#include "maker/charm.hpp"
#include "maker/contours.hpp"
#include "maker/products.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace maker::products {

// Pixels set in a and not in b, over the length of the shorter mask.
contours::Mask difference(const contours::Mask& a, const contours::Mask& b);

// Adds the lego base's parts between z0 and z1 (the product assembly binds the lattice, the
// values and the warnings it needs).
using LegoBase = std::function<Result<Done>(std::vector<Part>& parts, double z0, double z1)>;

// What the base builder reads, all prepared by the product assembly; the references must outlive
// the builder.
struct Base {
    const contours::Mask& mask;  // the base outline at picture resolution
    const std::vector<contours::Region>& regions;  // the same outline in millimetres
    std::uint32_t width = 0, height = 0;
    double pixel_size = 0;  // millimetres per pixel
    // Tracing settings of the base outline (eps and the minimum area in pixels).
    double eps = 0, tension = 0, min_area = 0;
    const std::string& color;
    const std::string& mode;
    const std::optional<charm::Button>& button;
    const common::CancelFlag& cancel;
    LegoBase lego;  // used in mode "lego"; without it a lego base is the plain slab

    // Appends the base parts ("De", "De-o", or the lego slices), all with the role "base".
    Result<Done> operator()(std::vector<Part>& parts, double z0, double z1) const;
};

}  // namespace maker::products
