#pragma once
// The hanging ring of a keychain joined to the picture's body, and the division of a mask into its
// connected parts for separate product parts.
#include "common/job_slot.hpp"
#include "maker/contours.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace maker::keychain_masks {

using contours::Mask;

inline constexpr const char* kEmptyGeometry = "EMPTY_GEOMETRY";
inline constexpr const char* kRingTooThin = "MAKER_RING_REQUIRES_CLAMP_WARNING";
inline constexpr std::size_t kMaxOwnParts = 24;

struct RingMasks {
    Mask main;
    // Present when the ring is printed lower than the body and so becomes a part of its own.
    std::optional<Mask> ring;
};

// A hole too wide for the ring's least wall (0.6 mm) is narrowed to leave that wall, as the charm
// clicker's own ring does: the narrowed diameter (at least 1 mm), or nothing when the hole fits.
std::optional<double> narrowed_hole(double outer_diameter, double inner_diameter);
// The warning of a narrowed hole, naming its new diameter.
std::string narrowed_hole_warning(double inner_diameter);

// scale: millimetres per pixel; diameters, overlap and heights in millimetres; angle in degrees,
// 0 to the right and 90 upwards.
// The body is taken over: the main mask is made in its memory.
Result<RingMasks> ring(Mask body, std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel,
                       double scale, double outer_diameter, double inner_diameter, double angle_degrees,
                       double overlap, double ring_height, double body_height);

// 4-connected parts, largest first (equal sizes in raster discovery order): the first 24 of at
// least min_size pixels each get a mask of their own, all the others share one last mask.
Result<std::vector<Mask>> split(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, double min_size);
// The same, a mask that is one part handed back as that part's mask in its own memory.
Result<std::vector<Mask>> split(Mask&& mask, std::uint32_t width, std::uint32_t height,
                                const common::CancelFlag& cancel, double min_size);

}  // namespace maker::keychain_masks
