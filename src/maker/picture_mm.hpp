#pragma once
// The picture as the script-built products take it before they make solids of it: the resolved
// control values, the body's outline and each colour's regions, in millimetres around the
// picture's centre (y up), each region as its rings (outer and holes, opposite turns).
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/input.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

namespace maker::products {

// {values, outline: [ring], regions: [{color, polygons: [ring]}], baseColor, partNames}, a ring
// being [[x, y], ...]; partNames maps part ids to their display names.
Result<common::Json> picture_mm(const input::Request& request, const vectorize::Snapshot& picture,
                                const common::CancelFlag& cancel);

}  // namespace maker::products
