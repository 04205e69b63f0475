#pragma once
// A Maker product: coloured parts, each a closed triangle mesh, the product's overall size and
// the builder's warnings. Native builds fill these records; the script's answer is read into them.
#include "common/json.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace maker::products {

inline constexpr std::size_t kMaxTriangles = 500'000;
inline constexpr const char* kTooManyTriangles = "TOO_MANY_TRIANGLES";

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
};

// Readers of the JSON forms (the script's answer): a part is an object or an array of its four
// values in field order, measurements an object or an array of three numbers; other keys of an
// object are passed over. The message names what was wrong.
common::Result<Part> read_part(const common::Json& value);
common::Result<Measurements> read_measurements(const common::Json& value);
// `parts`, `measurements` and `warnings` of an object that may hold other keys as well.
common::Result<Output> read_output(const common::Json& value);

common::Json measurements_json(const Measurements& m);

}  // namespace maker::products
