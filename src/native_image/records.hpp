#pragma once
// The records the image command reads and answers: the picture (both ways) and the prompt points.
// Read strictly, like every record argument: an object with exactly the record's keys, or an
// array of the values in declared order.
#include "common/json.hpp"
#include "local_image/segment.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native_image {

// A picture: `rgba` is standard Base64 of width x height x 4 bytes, rows top to bottom.
struct ImageSource {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::string rgba;

    // {"width", "height", "rgba"}, in that order.
    common::OrderedJson to_json() const;
};

std::optional<std::string> read_image_source(const common::Json& value, ImageSource& out);

// One point: {"x", "y", "label"} or [x, y, label]; x and y any JSON number, label a JSON integer.
std::optional<std::string> read_point(const common::Json& value, local_image::Point& out);

// A JSON array of points.
std::optional<std::string> read_points(const common::Json& value, std::vector<local_image::Point>& out);

}  // namespace native_image
