#pragma once
// The picture as the script-built products take it before they make solids of it: the resolved
// control values, the body's outline and each colour's regions, in millimetres around the
// picture's centre (y up), each region as its rings (outer and holes, opposite turns).
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/input.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace maker::products {

// {values, outline: [ring], regions: [{color, index, polygons: [ring]}], baseColor, partNames,
// bevels, heights, flip, text}, a ring being [[x, y], ...]; `index` is the colour's palette
// index, partNames maps part ids to their display names, bevels and heights hold the colour
// layers' own bevels and raised heights by layer key ({} without), flip whether the product is
// turned over on the bed, and text is null or the request's text laid out in `font` and placed by
// the body's outline: {text, plate, ring: [ring], side, plateOn, plateH, textH, warnings}.
Result<common::Json> picture_mm(const input::Request& request, const vectorize::Snapshot& picture,
                                const common::CancelFlag& cancel,
                                std::optional<std::span<const std::uint8_t>> font = std::nullopt);

}  // namespace maker::products
