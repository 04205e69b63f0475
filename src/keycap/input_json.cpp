#include "keycap/input.hpp"

#include "common/record_reader.hpp"

#include <functional>
#include <initializer_list>

namespace keycap {
namespace {

using common::Json;
using Message = std::optional<std::string>;

using common::record::kind;

// Where the value lies inside the whole argument ("glyphs[2].regions[0].outer"), or nothing at the top.
std::string at(const std::string& path, std::string message) {
    if (!path.empty()) message.append(" at ").append(path);
    return message;
}
std::string member(const std::string& path, const char* name) { return path.empty() ? name : path + "." + name; }
std::string element(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

struct Field {
    const char* name;
    std::function<Message(const Json&, const std::string&)> read;
};

// A record: an object with exactly the fields' keys, or an array of the field values in order.
Message record(const Json& v, const char* record_name, std::initializer_list<Field> fields, const std::string& path) {
    const std::string expected = std::string("struct ") + record_name;
    if (v.is_object()) {
        for (const auto& [key, value] : v.items()) {
            bool known = false;
            for (const Field& f : fields) known = known || key == f.name;
            if (known) continue;
            std::string text = "unknown field `" + key + "`, expected one of ";
            bool first = true;
            for (const Field& f : fields) {
                text.append(first ? "`" : ", `").append(f.name).append("`");
                first = false;
            }
            return at(path, text);
        }
        for (const Field& f : fields) {
            auto it = v.find(f.name);
            if (it == v.end()) return at(path, std::string("missing field `") + f.name + "`");
            if (Message m = f.read(*it, member(path, f.name))) return m;
        }
        return std::nullopt;
    }
    if (v.is_array()) {
        if (v.size() != fields.size())
            return at(path, "invalid length " + std::to_string(v.size()) + ", expected " + expected + " with " +
                                std::to_string(fields.size()) + " elements");
        std::size_t i = 0;
        for (const Field& f : fields)
            if (Message m = f.read(v[i++], member(path, f.name))) return m;
        return std::nullopt;
    }
    return at(path, std::string("invalid type: ") + kind(v) + ", expected " + expected);
}

auto text_into(std::string& out) {
    return [&out](const Json& v, const std::string& path) -> Message {
        if (!v.is_string()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a string");
        out = v.get<std::string>();
        return std::nullopt;
    };
}

auto number_into(double& out) {
    return [&out](const Json& v, const std::string& path) -> Message {
        if (!v.is_number()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a number");
        out = v.get<double>();
        return std::nullopt;
    };
}

template <typename T, typename ReadOne>
Message list_into(const Json& v, const std::string& path, const char* what, std::vector<T>& out, ReadOne read_one) {
    if (!v.is_array()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a list of " + what);
    out.clear();
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        T item{};
        if (Message m = read_one(v[i], element(path, i), item)) return m;
        out.push_back(std::move(item));
    }
    return std::nullopt;
}

Message point(const Json& v, const std::string& path, Point& out) {
    if (!v.is_array()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a point [x, y]");
    if (v.size() != 2)
        return at(path, "invalid length " + std::to_string(v.size()) + ", expected a point [x, y] of 2 numbers");
    if (Message m = number_into(out.x)(v[0], element(path, 0))) return m;
    return number_into(out.y)(v[1], element(path, 1));
}

Message ring(const Json& v, const std::string& path, Ring& out) { return list_into(v, path, "points", out, point); }

Message region_at(const Json& v, const std::string& path, Region& out) {
    return record(v, "Region", {
        {"outer", [&](const Json& x, const std::string& p) { return ring(x, p, out.outer); }},
        {"holes", [&](const Json& x, const std::string& p) { return list_into(x, p, "rings", out.holes, ring); }},
    }, path);
}

Message glyph_at(const Json& v, const std::string& path, Glyph& out) {
    return record(v, "Glyph", {
        {"name", text_into(out.name)},
        {"regions", [&](const Json& x, const std::string& p) { return list_into(x, p, "regions", out.regions, region_at); }},
    }, path);
}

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

// Reads into a fresh value, so that a refused argument leaves `out` as it was.
template <typename T, typename Read>
Message read_fresh(const Json& v, T& out, Read read) {
    T value{};
    if (Message m = read(v, std::string(), value)) return m;
    out = std::move(value);
    return std::nullopt;
}

}  // namespace

Message read_input(const Json& value, Input& out) { return read_fresh(value, out, input_at); }
Message read_parameters(const Json& value, Parameters& out) { return read_fresh(value, out, parameters_at); }
Message read_glyph(const Json& value, Glyph& out) { return read_fresh(value, out, glyph_at); }
Message read_region(const Json& value, Region& out) { return read_fresh(value, out, region_at); }

}  // namespace keycap
