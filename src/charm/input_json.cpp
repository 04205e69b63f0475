/*
 * Maps the JSON form of a charm build onto its records through tables of key, reader and, where
 * the key may be left out, a trailing false. The tables nest: input_at hands "parameters" to
 * parameters_at, which hands "charm" to shape_at, which hands "lo" to hole_at, each passing on the
 * path it was given. The entry points at the end start at any of the four levels through
 * read_fresh. Number ranges and the accepted words such as "om" are checked in check_parameters.
 */
#include "charm/input.hpp"

#include "keycap/json_reader.hpp"

namespace charm {
namespace {

using common::Json;
using common::record::kind;
using namespace keycap::json;

// The order of the rows is part of the format: an array gives its values by position, so [4,
// "giot"] sets d and hinh.
Message hole_at(const Json& v, const std::string& path, Hole& out) {
    return record(v, "Hole", {
        {"d", number_into(out.d), false},
        {"hinh", text_into(out.hinh), false},
        {"goc", number_into(out.goc), false},
        {"lech", number_into(out.lech), false},
        {"lechZ", number_into(out.lech_z), false},
        {"slot", number_into(out.slot), false},
        {"huongSlot", text_into(out.huong_slot), false},
        {"vat", number_into(out.vat), false},
    }, path);
}

Message shape_at(const Json& v, const std::string& path, Shape& out) {
    return record(v, "Shape", {
        {"dang", text_into(out.dang), false},
        {"le", number_into(out.le), false},
        {"han", number_into(out.han), false},
        {"R", number_into(out.R), false},
        {"boGoc", number_into(out.bo_goc), false},
        {"day", number_into(out.day), false},
        {"cao", number_into(out.cao), false},
        {"upMat", flag_into(out.up_mat), false},
        {"lo", [&](const Json& x, const std::string& p) { return hole_at(x, p, out.lo); }, false},
    }, path);
}

// Seven rows are required and the charm is optional, which is why an array may have seven or eight
// elements.
Message parameters_at(const Json& v, const std::string& path, Parameters& out) {
    return record(v, "Parameters", {
        {"mode", text_into(out.mode)},
        {"height", number_into(out.height)},
        {"bed", number_into(out.bed)},
        {"gap", number_into(out.gap)},
        {"baseColor", text_into(out.base_color)},
        {"textColor", text_into(out.text_color)},
        {"size", number_into(out.size)},
        {"charm", [&](const Json& x, const std::string& p) { return shape_at(x, p, out.charm); }, false},
    }, path);
}

Message input_at(const Json& v, const std::string& path, Input& out) {
    return record(v, "Input", {
        {"parameters", [&](const Json& x, const std::string& p) { return parameters_at(x, p, out.parameters); }},
        {"glyphs", [&](const Json& x, const std::string& p) { return list_into(x, p, "glyphs", out.glyphs, keycap::json::glyph_at); }},
    }, path);
}

}  // namespace

Message read_input(const Json& value, Input& out) { return read_fresh(value, out, input_at); }
Message read_parameters(const Json& value, Parameters& out) { return read_fresh(value, out, parameters_at); }
Message read_shape(const Json& value, Shape& out) { return read_fresh(value, out, shape_at); }
Message read_hole(const Json& value, Hole& out) { return read_fresh(value, out, hole_at); }

}  // namespace charm
