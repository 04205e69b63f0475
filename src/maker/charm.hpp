#pragma once
// The press button of a shoe charm: where it sits on the picture and, when it is printed apart
// and pressed on, the round socket in the underside of the base that takes its pin.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/contours.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <optional>

namespace maker::charm {

using contours::Mask;
using contours::Ring;

inline constexpr std::size_t kSocketPoints = 64;

struct Socket {
    Mask mask;  // the socket disc within the base mask, one byte per canvas pixel
    Ring ring;  // kSocketPoints points, millimetres, counter-clockwise from the +x axis
};

struct Button {
    std::optional<Socket> socket;  // only for a separate button whose socket covers enough base
    double depth = 0;              // socket depth, mm: pin depth plus clearance
    double x = 0, y = 0;           // button centre, mm, picture-centred, y up
    bool separate = false;         // printed apart and pressed on (`charmGan` not "lien")
};

// The button on the base mask (width x height, row by row); nothing when the mask has fewer than
// 5 set pixels. `values` are the resolved values, pixel_size millimetres per pixel.
Result<std::optional<Button>> setup(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                    const common::Json& values, double pixel_size, const common::CancelFlag& cancel);

}  // namespace maker::charm
