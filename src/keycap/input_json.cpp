/*
 * Describes each input record as a table of field names and readers, which record applies to the
 * JSON value. Nested records and lists pass their path down, so a message can say where the fault
 * lies. Only types and shapes are checked here; limits on the values belong to validate.
 */
#include "keycap/input.hpp"

#include "keycap/json_reader.hpp"

namespace keycap {
namespace {

using common::Json;
using common::record::kind;
using namespace json;

// Writes x before y is read, so [1, "a"] leaves x at 1 and then fails. With the path "outer[2]",
// that message points to "outer[2][1]".
Message point(const Json& v, const std::string& path, Point& out) {
    if (!v.is_array()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a point [x, y]");
    if (v.size() != 2)
        return at(path, "invalid length " + std::to_string(v.size()) + ", expected a point [x, y] of 2 numbers");
    if (Message m = number_into(out.x)(v[0], element(path, 0))) return m;
    return number_into(out.y)(v[1], element(path, 1));
}

Message ring(const Json& v, const std::string& path, Ring& out) { return list_into(v, path, "points", out, point); }

// Field order matters as well as the names: in the array form the first element is read as outer
// and the second as holes.
Message region_at(const Json& v, const std::string& path, Region& out) {
    return record(v, "Region", {
        {"outer", [&](const Json& x, const std::string& p) { return ring(x, p, out.outer); }},
        {"holes", [&](const Json& x, const std::string& p) { return list_into(x, p, "rings", out.holes, ring); }},
    }, path);
}

}  // namespace

// Defined outside the unnamed namespace because it belongs to keycap::json, where it is already
// declared.
Message json::glyph_at(const Json& v, const std::string& path, Glyph& out) {
    return record(v, "Glyph", {
        {"name", text_into(out.name)},
        {"regions", [&](const Json& x, const std::string& p) { return list_into(x, p, "regions", out.regions, region_at); }},
    }, path);
}

namespace {

// The keys are camelCase while the members are not, so a renamed member must not change the key.
// Reordering the rows would change the meaning of the array form.
Message parameters_at(const Json& v, const std::string& path, Parameters& out) {
    return record(v, "Parameters", {
        {"mode", text_into(out.mode)},
        {"height", number_into(out.height)},
        {"bed", number_into(out.bed)},
        {"gap", number_into(out.gap)},
        {"baseColor", text_into(out.base_color)},
        {"textColor", text_into(out.text_color)},
    }, path);
}

Message input_at(const Json& v, const std::string& path, Input& out) {
    return record(v, "Input", {
        {"parameters", [&](const Json& x, const std::string& p) { return parameters_at(x, p, out.parameters); }},
        {"glyphs", [&](const Json& x, const std::string& p) { return list_into(x, p, "glyphs", out.glyphs, glyph_at); }},
    }, path);
}

}  // namespace

// The public readers use the same functions as the nested records, so a region read alone follows
// the same rules as one inside a glyph.
Message read_input(const Json& value, Input& out) { return read_fresh(value, out, input_at); }
Message read_parameters(const Json& value, Parameters& out) { return read_fresh(value, out, parameters_at); }
Message read_glyph(const Json& value, Glyph& out) { return read_fresh(value, out, glyph_at); }
Message read_region(const Json& value, Region& out) { return read_fresh(value, out, region_at); }

}  // namespace keycap
