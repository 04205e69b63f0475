/*
 * Reads records from JSON through small typed readers and words the refusals. The reader factories
 * bind a destination, and record picks the value for each field and hands it over with an extended
 * path. Success is an empty Message, and the first non-empty one ends the reading.
 */
#include "keycap/json_reader.hpp"

namespace keycap::json {

using common::Json;
using common::record::kind;

// An empty path stands for the outermost value and adds no " at " suffix.
std::string at(const std::string& path, std::string message) {
    if (!path.empty()) message.append(" at ").append(path);
    return message;
}
// Under "parameters" the name "bed" gives "parameters.bed"; at the outermost level it is just
// "bed", without a leading dot.
std::string member(const std::string& path, const char* name) { return path.empty() ? name : path + "." + name; }
std::string element(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Accepts an object by name or an array by position. Fields are read in declared order, so the
// first faulty field in that order is reported. Those read before it have already been written to
// their destinations.
Message record(const Json& v, const char* record_name, std::initializer_list<Field> fields, const std::string& path) {
    const std::string expected = std::string("struct ") + record_name;
    std::size_t required = 0;
    for (const Field& f : fields) required += f.required ? 1 : 0;
    if (v.is_object()) {
        // Unknown keys are refused before a field is read, so a misspelt name is reported as
        // unknown rather than as missing, and no destination has changed yet.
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
        // A short array leaves out trailing fields, so optional ones must be declared last. With
        // three required and one optional field, the message asks for "3 to 4" elements.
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

// The reader keeps a reference to out, which must outlive it. A value of the wrong type leaves out
// unchanged.
Reader text_into(std::string& out) {
    return [&out](const Json& v, const std::string& path) -> Message {
        if (!v.is_string()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a string");
        out = v.get<std::string>();
        return std::nullopt;
    };
}

// Integers are accepted too and converted to double.
Reader number_into(double& out) {
    return [&out](const Json& v, const std::string& path) -> Message {
        if (!v.is_number()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a number");
        out = v.get<double>();
        return std::nullopt;
    };
}

// Only true and false pass; 0 and 1 are refused as numbers.
Reader flag_into(bool& out) {
    return [&out](const Json& v, const std::string& path) -> Message {
        if (!v.is_boolean()) return at(path, std::string("invalid type: ") + kind(v) + ", expected a boolean");
        out = v.get<bool>();
        return std::nullopt;
    };
}

}  // namespace keycap::json
