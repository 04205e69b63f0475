#include "charm/input.hpp"

#include "common/record_reader.hpp"

#include <functional>
#include <initializer_list>

namespace charm {
namespace {

using common::Json;
using Message = std::optional<std::string>;

using common::record::kind;

// Where the value lies inside the whole argument ("parameters.charm.lo.d"), or nothing at the top.
std::string at(const std::string& path, std::string message) {
    if (!path.empty()) message.append(" at ").append(path);
    return message;
}
std::string member(const std::string& path, const char* name) { return path.empty() ? name : path + "." + name; }
std::string element(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

struct Field {
    const char* name;
    bool required;
    std::function<Message(const Json&, const std::string&)> read;
};

// A record: an object keyed by field names, or an array of field values in declared order. The
// optional fields come last, so a shorter array leaves them at their defaults.
Message record(const Json& v, const char* record_name, std::initializer_list<Field> fields, const std::string& path) {
    const std::string expected = std::string("struct ") + record_name;
    std::size_t required = 0;
    for (const Field& f : fields) required += f.required ? 1 : 0;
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
            if (it == v.end()) {
                if (f.required) return at(path, std::string("missing field `") + f.name + "`");
                continue;
            }
            if (Message m = f.read(*it, member(path, f.name))) return m;
        }
        return std::nullopt;
    }
    if (v.is_array()) {
        if (v.size() < required || v.size() > fields.size()) {
            const std::string count = required == fields.size()
                                          ? std::to_string(required)
                                          : std::to_string(required) + " to " + std::to_string(fields.size());
            return at(path, "invalid length " + std::to_string(v.size()) + ", expected " + expected + " with " + count +
                                " elements");
        }
        std::size_t i = 0;
        for (const Field& f : fields) {
            if (i == v.size()) break;
            if (Message m = f.read(v[i++], member(path, f.name))) return m;
        }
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

auto flag_into(bool& out) {
    return [&out](const Json& v, const std::string& path) -> Message {
        if (!v.is_boolean()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a boolean");
        out = v.get<bool>();
        return std::nullopt;
    };
}

Message hole_at(const Json& v, const std::string& path, Hole& out) {
    return record(v, "Hole", {
        {"d", false, number_into(out.d)},
        {"hinh", false, text_into(out.hinh)},
        {"goc", false, number_into(out.goc)},
        {"lech", false, number_into(out.lech)},
        {"lechZ", false, number_into(out.lech_z)},
        {"slot", false, number_into(out.slot)},
        {"huongSlot", false, text_into(out.huong_slot)},
        {"vat", false, number_into(out.vat)},
    }, path);
}

Message shape_at(const Json& v, const std::string& path, Shape& out) {
    return record(v, "Shape", {
        {"dang", false, text_into(out.dang)},
        {"le", false, number_into(out.le)},
        {"han", false, number_into(out.han)},
        {"R", false, number_into(out.R)},
        {"boGoc", false, number_into(out.bo_goc)},
        {"day", false, number_into(out.day)},
        {"cao", false, number_into(out.cao)},
        {"upMat", false, flag_into(out.up_mat)},
        {"lo", false, [&](const Json& x, const std::string& p) { return hole_at(x, p, out.lo); }},
    }, path);
}

Message parameters_at(const Json& v, const std::string& path, Parameters& out) {
    return record(v, "Parameters", {
        {"mode", true, text_into(out.mode)},
        {"height", true, number_into(out.height)},
        {"bed", true, number_into(out.bed)},
        {"gap", true, number_into(out.gap)},
        {"baseColor", true, text_into(out.base_color)},
        {"textColor", true, text_into(out.text_color)},
        {"size", true, number_into(out.size)},
        {"charm", false, [&](const Json& x, const std::string& p) { return shape_at(x, p, out.charm); }},
    }, path);
}

// The place a reader's message ends with (" at regions[0].outer"), if any: the text after the
// last " at ", when it is made of field names and indices only. A refused key may hold " at "
// itself, but it is quoted and followed by the list of declared keys, so it never ends a message.
std::size_t place_of(const std::string& message) {
    const std::size_t found = message.rfind(" at ");
    if (found == std::string::npos || found + 4 == message.size()) return std::string::npos;
    for (std::size_t i = found + 4; i < message.size(); ++i) {
        const char c = message[i];
        const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!name && c != '.' && c != '[' && c != ']') return std::string::npos;
    }
    return found;
}

// The glyphs are keycap glyphs and read as the keycap reader reads them; its message is placed
// at the element it refused.
Message glyphs_at(const Json& v, const std::string& path, std::vector<keycap::Glyph>& out) {
    if (!v.is_array()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a list of glyphs");
    out.clear();
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        keycap::Glyph glyph;
        if (Message m = keycap::read_glyph(v[i], glyph)) {
            const std::string where = element(path, i);
            const std::size_t inner = place_of(*m);
            return inner == std::string::npos ? at(where, *m) : m->substr(0, inner) + " at " + where + "." + m->substr(inner + 4);
        }
        out.push_back(std::move(glyph));
    }
    return std::nullopt;
}

Message input_at(const Json& v, const std::string& path, Input& out) {
    return record(v, "Input", {
        {"parameters", true, [&](const Json& x, const std::string& p) { return parameters_at(x, p, out.parameters); }},
        {"glyphs", true, [&](const Json& x, const std::string& p) { return glyphs_at(x, p, out.glyphs); }},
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
Message read_shape(const Json& value, Shape& out) { return read_fresh(value, out, shape_at); }
Message read_hole(const Json& value, Hole& out) { return read_fresh(value, out, hole_at); }

}  // namespace charm
