// The JSON forms of the product records: read from the script's answer, written for the preview.
#include "common/record_reader.hpp"
#include "maker/base64.hpp"
#include "maker/products.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace maker::products {
namespace {

using common::Json;
using common::record::kind;

common::Failure wrong_type(const Json& v, const char* expected) {
    return common::fail(std::string("invalid type: ") + kind(v) + ", expected " + expected);
}

// The member of an object, or the element of the array form; nullptr when missing.
const Json* field(const Json& v, const char* name, std::size_t index) {
    // Objects are searched by name and arrays by position, so the indices the readers pass fix the
    // order of the array form. Callers have already checked that v is one of the two. The pointer
    // borrows from v.
    if (v.is_object()) {
        auto it = v.find(name);
        return it == v.end() ? nullptr : &*it;
    }
    return index < v.size() ? &v[index] : nullptr;
}

common::Failure missing(const char* name) { return common::fail(std::string("missing field `") + name + "`"); }

}  // namespace

common::Result<std::vector<float>> read_triangles(const Json& v) {
    std::vector<float> out;
    if (v.is_string()) {
        // The bytes are copied below without swapping, so the build must stop on a machine with
        // another byte order.
        static_assert(std::endian::native == std::endian::little, "the script sends little-endian floats");
        std::optional<std::string> bytes = base64::decode_strict(v.get_ref<const std::string&>());
        // Only whole floats are accepted: 36 bytes give nine floats, one triangle, while 38 bytes
        // are refused.
        if (!bytes || bytes->size() % sizeof(float) != 0) return common::fail("invalid value: triangles, expected Base64 of f32");
        out.resize(bytes->size() / sizeof(float));
        // An empty vector may hand out a null data pointer, which memcpy must not get even for
        // zero bytes.
        if (!out.empty()) std::memcpy(out.data(), bytes->data(), bytes->size());
        return out;
    }
    if (!v.is_array()) return wrong_type(v, "a sequence");
    out.reserve(v.size());
    for (const Json& x : v) {
        // One element that is not a number fails the whole array, so no partly read mesh gets out.
        if (!x.is_number()) return wrong_type(x, "f32");
        // A double beyond the range of float becomes an infinity (IEEE 754 conversion); the
        // preview refuses it later.
        out.push_back(static_cast<float>(x.get<double>()));
    }
    return out;
}

common::Result<Part> read_part(const Json& v) {
    if (!v.is_object() && !v.is_array()) return wrong_type(v, "struct Part");
    // The array form may stop after the triangles, because the role is optional; a missing fourth
    // element then reads like a missing key in the object form.
    if (v.is_array() && (v.size() < 3 || v.size() > 4))
        return common::fail("invalid length " + std::to_string(v.size()) + ", expected struct Part with 3 to 4 elements");
    Part part;
    const Json* name = field(v, "name", 0);
    const Json* color = field(v, "color", 1);
    const Json* triangles = field(v, "triangles", 2);
    const Json* role = field(v, "role", 3);
    // Checks run in field order, so the message names the earliest bad field, and a wrong name or
    // colour is reported before the triangles are decoded, the costly step.
    if (!name) return missing("name");
    if (!name->is_string()) return wrong_type(*name, "a string");
    if (!color) return missing("color");
    if (!color->is_string()) return wrong_type(*color, "a string");
    if (!triangles) return missing("triangles");
    common::Result<std::vector<float>> floats = read_triangles(*triangles);
    if (!floats) return common::fail(floats.error());
    part.name = name->get<std::string>();
    part.color = color->get<std::string>();
    part.triangles = std::move(*floats);
    // A role that is absent and one that is null both leave the optional empty; any other value
    // that is not a string is an error.
    if (role && !role->is_null()) {
        if (!role->is_string()) return wrong_type(*role, "a string");
        part.role = role->get<std::string>();
    }
    return part;
}

common::Result<Measurements> read_measurements(const Json& v) {
    if (!v.is_object() && !v.is_array()) return wrong_type(v, "struct Measurements");
    // All three sizes are required here, unlike the role of a part, so the array form has one
    // valid length.
    if (v.is_array() && v.size() != 3)
        return common::fail("invalid length " + std::to_string(v.size()) +
                            ", expected struct Measurements with 3 elements");
    Measurements m;
    // Each tuple ties an object key, its place in the array form and the field it fills, so one
    // loop reads both forms: [40, 30, 5] gives rong 40, cao 30 and day 5.
    for (auto [name, index, slot] : {std::tuple{"rong", 0u, &m.rong}, std::tuple{"cao", 1u, &m.cao},
                                     std::tuple{"day", 2u, &m.day}}) {
        const Json* x = field(v, name, index);
        if (!x) return missing(name);
        if (!x->is_number()) return wrong_type(*x, "f64");
        *slot = x->get<double>();
    }
    return m;
}

// Reads the three members in turn and returns the first failure, so a caller gets a whole product
// or none. The script_cuts field is not read from the answer and keeps its default.
common::Result<Output> read_output(const Json& v) {
    if (!v.is_object()) return wrong_type(v, "struct Output");
    Output out;
    auto parts = v.find("parts");
    if (parts == v.end()) return missing("parts");
    if (!parts->is_array()) return wrong_type(*parts, "a sequence");
    out.parts.reserve(parts->size());
    for (const Json& p : *parts) {
        common::Result<Part> part = read_part(p);
        if (!part) return common::fail(part.error());
        out.parts.push_back(std::move(*part));
    }
    auto measurements = v.find("measurements");
    if (measurements == v.end()) return missing("measurements");
    common::Result<Measurements> m = read_measurements(*measurements);
    if (!m) return common::fail(m.error());
    out.measurements = *m;
    auto warnings = v.find("warnings");
    if (warnings == v.end()) return missing("warnings");
    if (!warnings->is_array()) return wrong_type(*warnings, "a sequence");
    for (const Json& w : *warnings) {
        if (!w.is_string()) return wrong_type(w, "a string");
        out.warnings.push_back(w.get<std::string>());
    }
    return out;
}

// Writes the same keys that read_measurements looks up, so a rename has to be made in both.
Json measurements_json(const Measurements& m) { return {{"rong", m.rong}, {"cao", m.cao}, {"day", m.day}}; }

Json ring_json(const contours::Ring& ring) {
    Json points = Json::array();
    for (const contours::Point& p : ring) points.push_back(Json::array({p.x, p.y}));
    return points;
}

// The list is flat and nothing marks where a region ends: a region with two holes followed by one
// without gives four rings, in the order outer, hole, hole, outer.
Json rings_json(const std::vector<contours::Region>& regions) {
    Json out = Json::array();
    for (const contours::Region& region : regions) {
        out.push_back(ring_json(region.outer));
        for (const contours::Ring& hole : region.holes) out.push_back(ring_json(hole));
    }
    return out;
}

}  // namespace maker::products
