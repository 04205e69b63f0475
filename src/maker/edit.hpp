#pragma once
// Corrections of the vectorised picture and the mask morphology they share with the product
// builders: a mask grows or shrinks by an exact Euclidean distance in pixels.
#include "common/job_slot.hpp"
#include "maker/contours.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace maker::edit {

inline constexpr const char* kInvalidMask = "INVALID_MAKER_MASK";

// Squared one-dimensional distance transform: d[q] = min over p of (q - p)^2 + f[p], by the lower
// envelope of parabolas.
std::vector<double> edt1d(const std::vector<double>& f);

// Grows the mask (distance > 0) or shrinks it (distance < 0) by the Euclidean distance in pixels:
// growing sets every pixel within the distance of a set pixel, shrinking keeps the set pixels
// farther than the distance from every unset one.
Result<contours::Mask> offset(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                              const common::CancelFlag& cancel, double distance);

// (label, count) pairs in the order first met.
using Tally = std::vector<std::pair<std::int16_t, std::uint64_t>>;
// The label with the highest count; among equal counts the smallest colour, and no colour (-1)
// only when it outnumbers every colour. Nothing for an empty tally.
std::optional<std::int16_t> most(const Tally& tally);

}  // namespace maker::edit
