#pragma once
// A Maker product: coloured parts, each a closed triangle mesh, the product's overall size and
// the builder's warnings. Native builds fill these records; the script's answer is read into them.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "maker/contours.hpp"
#include "maker/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace maker::products {

inline constexpr std::size_t kMaxTriangles = 500'000;
inline constexpr const char* kTooManyTriangles = "TOO_MANY_TRIANGLES";
inline constexpr const char* kInvalidLayer = "INVALID_MAKER_LAYER";

struct Part {
    std::string name;              // the catalog's display name of the part id, or the id
    std::string color;             // "#" and six hex digits in native builds
    std::vector<float> triangles;  // nine per triangle: x y z of three corners, millimetres
    std::optional<std::string> role;
};

// Millimetres; all zero for a product without parts.
struct Measurements {
    double rong = 0;  // along x
    double cao = 0;   // along y
    double day = 0;   // along z
};

struct Output {
    std::vector<Part> parts;  // in the order they were added: the order of the preview and the exports
    Measurements measurements;
    std::vector<std::string> warnings;
    // The geometry script's build alone: null, or what the script still cuts from these parts:
    // {dish?, bevel?}, the rounded dish wall and the bevelled top edges (see its builders).
    common::Json script_cuts;
};

// Readers of the JSON forms (the script's answer): a part is an object or an array of its four
// values in field order, measurements an object or an array of three numbers; other keys of an
// object are passed over. The message names what was wrong.
common::Result<Part> read_part(const common::Json& value);
// A part's triangles: an array of numbers (each taken as the float nearest it), or a string of
// canonical Base64 holding the floats' little-endian bytes, which is how the geometry script sends
// them (a float's shortest decimal text is about four times its bytes, and reading it back took
// longer than the rest of a large build).
common::Result<std::vector<float>> read_triangles(const common::Json& value);
common::Result<Measurements> read_measurements(const common::Json& value);
// `parts`, `measurements` and `warnings` of an object that may hold other keys as well.
common::Result<Output> read_output(const common::Json& value);

common::Json measurements_json(const Measurements& m);

// Millimetre rings as the script reads them: a ring is [[x, y], ...]; regions are their rings in
// turn, each outer ring followed by its holes.
common::Json ring_json(const contours::Ring& ring);
common::Json rings_json(const std::vector<contours::Region>& regions);

// Extrudes the regions between z0 and z1 into one part named after the part id, appended to
// `parts`. Nothing is added (and nothing fails) for no regions, z0 not below z1, or an extrusion
// without triangles; "TOO_MANY_TRIANGLES" when the product would pass kMaxTriangles, leaving the
// list as it was. Extrusion failures, the cancelled one among them, pass through unchanged.
Result<Done> push(std::vector<Part>& parts, std::string_view id, const std::string& color,
                  const std::vector<contours::Region>& regions, double z0, double z1,
                  const std::optional<std::string>& role, const common::CancelFlag& cancel);

// An optional member of the colour-layer settings: nullptr for nothing or null, the object
// itself, or "INVALID_MAKER_LAYER" for any other value.
Result<const common::Json*> map(const common::Json* value);

}  // namespace maker::products
