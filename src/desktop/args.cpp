/*
 * Turns a call's arguments into C++ values, or into one rejection text. The Args templates in the
 * header call find for the JSON value, then a Decode reader, which answers nothing on success and
 * a message on failure; fail wraps that message with the key and command and throws it. The
 * readers return a wrong type as a message instead of throwing, so one can build on another, as
 * the int reader does on the 64-bit one.
 */
#include "desktop/args.hpp"

#include <limits>

namespace desktop {
namespace {

std::string invalid_type(const common::Json& value, std::string_view expected) {
    return "invalid type: " + std::string(json_kind(value)) + ", expected " + std::string(expected);
}

}  // namespace

// For key "jobId", command "cancel_local_keycaps" and message "missing required key" this gives:
// invalid args `jobId` for command `cancel_local_keycaps`: missing required key.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(message);
    return text;
}

const char* json_kind(const common::Json& value) {
    switch (value.type()) {
        case common::Json::value_t::null: return "null";
        case common::Json::value_t::boolean: return "boolean";
        case common::Json::value_t::number_integer:
        case common::Json::value_t::number_unsigned: return "integer";
        case common::Json::value_t::number_float: return "float";
        case common::Json::value_t::string: return "string";
        case common::Json::value_t::array: return "array";
        case common::Json::value_t::object: return "object";
        default: return "binary";
    }
}

const common::Json* Args::find(std::string_view key) const {
    // The two other forms a body can take are dealt with first, as std::get below would throw
    // bad_variant_access on them, which is not an ArgsError.
    if (std::holds_alternative<RawBody>(*args_)) fail(key, "the arguments are raw bytes, not a JSON object");
    // The fault is named against the argument that held it; only a fault in the object itself
    // falls to the first argument the command reads.
    if (const auto* bad = std::get_if<MalformedJson>(args_))
        fail(bad->argument.empty() ? key : std::string_view(bad->argument), "the arguments are not valid JSON: " + bad->error);
    const common::Json& object = std::get<common::Json>(*args_);
    if (!object.is_object()) fail(key, invalid_type(object, "a JSON object of arguments"));
    auto it = object.find(std::string(key));
    // The pointer leads into the call's own arguments, so it is good only while they live
    // unchanged. A key that holds null gives a pointer, not nullptr: optional_with treats both as
    // absent, while required_with passes the null to the reader.
    return it == object.end() ? nullptr : &*it;
}

void Args::fail(std::string_view key, std::string_view message) const {
    throw ArgsError{invalid_args(key, command_, message)};
}

std::optional<std::string> Decode<std::string>::read(const common::Json& value, std::string& out) {
    if (!value.is_string()) return invalid_type(value, "a string");
    out = value.get<std::string>();
    return std::nullopt;
}

std::optional<std::string> Decode<bool>::read(const common::Json& value, bool& out) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    out = value.get<bool>();
    return std::nullopt;
}

std::optional<std::string> Decode<std::int64_t>::read(const common::Json& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        // Compared while still unsigned: 9223372036854775808 is one past the limit and would turn
        // negative in the cast.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::string("integer out of range");
        out = static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    // Of the integers parsed from text only negative ones get this far; 3.0 is stored as a float
    // and refused here.
    if (!value.is_number_integer()) return invalid_type(value, "an integer");
    out = value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> Decode<std::uint64_t>::read(const common::Json& value, std::uint64_t& out) {
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return std::nullopt;
    }
    // The parser keeps only negative integers signed.
    if (value.is_number_integer()) return std::string("integer out of range, expected a non-negative integer");
    return invalid_type(value, "a non-negative integer");
}

std::optional<std::string> Decode<int>::read(const common::Json& value, int& out) {
    // The range is checked in 64 bits before narrowing, so 3000000000 is refused instead of
    // wrapping where int has 32 bits.
    std::int64_t wide = 0;
    if (auto message = Decode<std::int64_t>::read(value, wide)) return message;
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return std::string("integer out of range");
    out = static_cast<int>(wide);
    return std::nullopt;
}

std::optional<std::string> Decode<double>::read(const common::Json& value, double& out) {
    // Integers pass too: 3 gives 3.0. Above 2^53 not every integer has a double of its own, so a
    // large one may be rounded.
    if (!value.is_number()) return invalid_type(value, "a number");
    out = value.get<double>();
    return std::nullopt;
}

std::optional<std::string> Decode<common::Json>::read(const common::Json& value, common::Json& out) {
    out = value;
    return std::nullopt;
}

std::optional<std::string> Decode<std::vector<std::uint8_t>>::read(const common::Json& value,
                                                                   std::vector<std::uint8_t>& out) {
    if (!value.is_array()) return invalid_type(value, "an array of bytes");
    out.clear();
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const common::Json& item = value[i];
        // The kind is tested before the value, so get never converts a negative number or a
        // fraction. 300 and -1 are reported as out of range, 2.5 as a float. The first bad item
        // ends the reading and leaves the earlier bytes in out.
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255)
            return "invalid value at index " + std::to_string(i) + ": " +
                   (item.is_number_integer() ? std::string("integer out of range")
                                             : std::string("invalid type: ") + json_kind(item)) +
                   ", expected a byte (an integer from 0 to 255)";
        out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return std::nullopt;
}

}  // namespace desktop
