/*
 * Checks a parsed JSON value against a list of fields and stores what it reads in the caller's
 * variables. `read` takes a record as an object, matched by name, or as an array, matched by
 * position, and hands each value to its field's reader; the functions after it build such readers.
 * The first fault ends the reading with its message, and nullopt means success. Outputs written
 * before a fault stay written.
 */
#include "common/record_reader.hpp"

namespace common::record {

const char* kind(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer";
        case Json::value_t::number_float: return "float";
        case Json::value_t::string: return "string";
        case Json::value_t::array: return "array";
        case Json::value_t::object: return "object";
        default: return "binary";
    }
}

Message read(const Json& v, const Shape& shape, const std::vector<Field>& fields) {
    const std::string expected = std::string("struct ") + shape.name;
    if (v.is_object()) {
        // `Json` iterates keys in byte order, so with faults in both "b" and "a" the one in "a" is
        // reported, wherever it stood in the text.
        for (const auto& [key, value] : v.items()) {
            const Field* field = nullptr;
            for (const Field& f : fields)
                if (key == f.name) field = &f;
            if (!field) {
                std::string text = "unknown field `" + key + "`, expected ";
                // Two fields read "expected `a` or `b`"; three read "expected one of `a`, `b`,
                // `c`".
                text += fields.size() == 2 ? "" : "one of ";
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (i > 0) text += fields.size() == 2 ? " or " : ", ";
                    text.append("`").append(fields[i].name).append("`");
                }
                return text;
            }
            if (Message m = field->read(value)) return m;
        }
        // Runs after the present keys have been read, so an unknown or ill-typed key is reported
        // before a missing one. An absent optional field leaves its output untouched.
        for (const Field& f : fields)
            if (f.required && !v.contains(f.name)) return std::string("missing field `") + f.name + "`";
        return std::nullopt;
    }
    if (v.is_array()) {
        const std::string full = expected + " with " + std::to_string(fields.size()) + " elements";
        // With three fields and a minimum of two, two elements pass and the third output keeps its
        // value, while one element is refused. `required` is not consulted in this form.
        if (v.size() < shape.min_elements)
            return "invalid length " + std::to_string(v.size()) + ", expected " + full;
        if (v.size() > fields.size())
            return "invalid length " + std::to_string(v.size()) + ", expected " +
                   (shape.too_many.empty() ? full : shape.too_many);
        for (std::size_t i = 0; i < v.size(); ++i)
            if (Message m = fields[i].read(v[i])) return m;
        return std::nullopt;
    }
    return std::string("invalid type: ") + kind(v) + ", expected " + expected;
}

std::function<Message(const Json&)> text(std::string& out) {
    // The reader holds a reference to `out`, which must outlive it; the other readers below do the
    // same.
    return [&out](const Json& v) -> Message {
        if (!v.is_string()) return std::string("invalid type: ") + kind(v) + ", expected a string";
        out = v.get<std::string>();
        return std::nullopt;
    };
}

std::function<Message(const Json&)> number(double& out) {
    return [&out](const Json& v) -> Message {
        // Integers pass too; beyond 2^53 the conversion to double may round them.
        if (!v.is_number()) return std::string("invalid type: ") + kind(v) + ", expected a number";
        out = v.get<double>();
        return std::nullopt;
    };
}

std::function<Message(const Json&)> unsigned_integer(std::uint64_t& out) {
    return [&out](const Json& v) -> Message {
        if (v.is_number_unsigned()) {
            out = v.get<std::uint64_t>();
            return std::nullopt;
        }
        // The parser keeps only negative integers signed; a value built in code may be a signed 3.
        if (v.is_number_integer()) {
            const auto n = v.get<std::int64_t>();
            if (n < 0) return std::string("integer out of range, expected a non-negative integer");
            out = static_cast<std::uint64_t>(n);
            return std::nullopt;
        }
        return std::string("invalid type: ") + kind(v) + ", expected a non-negative integer";
    };
}

std::function<Message(const Json&)> signed_integer(std::int64_t& out) {
    return [&out](const Json& v) -> Message {
        // Tested first because `is_number_integer` is also true for unsigned values, which would
        // then skip the range check.
        if (v.is_number_unsigned()) {
            const auto n = v.get<std::uint64_t>();
            // 9223372036854775807 passes and 9223372036854775808 is refused; the cast would turn
            // it negative.
            if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::string("integer out of range, expected an i64");
            out = static_cast<std::int64_t>(n);
            return std::nullopt;
        }
        if (v.is_number_integer()) {
            out = v.get<std::int64_t>();
            return std::nullopt;
        }
        return std::string("invalid type: ") + kind(v) + ", expected an i64";
    };
}

}  // namespace common::record
