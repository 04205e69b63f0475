#pragma once
// Strict reading of a record argument: a JSON object with exactly the record's keys, or a JSON
// array of the field values in declared order. The messages follow the wording of the argument
// reader, so that every record refuses its input in the same sentences.
#include "common/json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace common::record {

using Message = std::optional<std::string>;

struct Field {
    const char* name;
    std::function<Message(const Json&)> read;
    bool required = true;  // an optional field keeps the caller's default when absent
};

struct Shape {
    const char* name;  // "Connection": the messages say "struct Connection"
    // An array needs at least `min_elements` values (the required fields come first). Too few
    // says "struct NAME with N elements" (N the field count); too many says `too_many`, or the
    // same sentence when that is empty.
    std::size_t min_elements;
    std::string too_many;
};

const char* kind(const Json& value);

Message read(const Json& value, const Shape& shape, const std::vector<Field>& fields);

// Field readers of the plain kinds.
std::function<Message(const Json&)> text(std::string& out);
std::function<Message(const Json&)> number(double& out);
// A JSON integer of 0 or more; a float is refused even when it is whole (3.0).
std::function<Message(const Json&)> unsigned_integer(std::uint64_t& out);
// A JSON integer that fits 64 signed bits; a float is refused even when it is whole.
std::function<Message(const Json&)> signed_integer(std::int64_t& out);

}  // namespace common::record
