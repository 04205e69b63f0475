/*
 * Turns the JSON of a picture and its prompt points into structs, and a picture back into JSON.
 * The readers hand a shape and a list of keys with their target fields to the shared record
 * reader; they return nothing on success, or else a message saying what was wrong.
 */
#include "native_image/records.hpp"

#include "common/record_reader.hpp"

namespace native_image {

namespace record = common::record;

common::OrderedJson ImageSource::to_json() const {
    common::OrderedJson out = common::OrderedJson::object();
    out["width"] = width;
    out["height"] = height;
    out["rgba"] = rgba;
    return out;
}

std::optional<std::string> read_image_source(const common::Json& value, ImageSource& out) {
    static const record::Shape shape{"ImageSource", 3, "fewer elements in array"};
    return record::read(value, shape,
                        {{"width", record::unsigned_integer(out.width)},
                         {"height", record::unsigned_integer(out.height)},
                         {"rgba", record::text(out.rgba)}});
}

std::optional<std::string> read_point(const common::Json& value, local_image::Point& out) {
    static const record::Shape shape{"Point", 3, "fewer elements in array"};
    return record::read(value, shape,
                        {{"x", record::number(out.x)},
                         {"y", record::number(out.y)},
                         {"label", record::signed_integer(out.label)}});
}

// Stops at the first bad point and returns its message, so `out` is complete only when nothing is
// returned: with a bad third point it holds two. An empty array is valid and gives no points.
std::optional<std::string> read_points(const common::Json& value, std::vector<local_image::Point>& out) {
    if (!value.is_array()) return std::string("invalid type: ") + record::kind(value) + ", expected a sequence";
    out.clear();
    out.reserve(value.size());
    for (const common::Json& item : value) {
        local_image::Point point;
        if (auto message = read_point(item, point)) return message;
        out.push_back(point);
    }
    return std::nullopt;
}

}  // namespace native_image
