#pragma once
// JSON over nlohmann-json. `Json` writes object keys in ascending byte order (std::map);
// `OrderedJson` keeps the declared order of a record's fields.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace common {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

struct JsonParseResult {
    std::optional<Json> value;
    std::string error;  // set when value is empty
};

// Deepest nesting of arrays and objects a strict reading accepts; no record of the application
// comes near it, and every later step that walks a value recursively stays far from the stack's end.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Strict reading: the whole text is one JSON value, a key repeated inside one object is refused
// (the default reader would keep the last one silently), integers stay distinct from floats, and
// arrays and objects nest at most kMaxJsonDepth deep.
JsonParseResult parse_json_strict(std::string_view text);

// Compact text. Invalid UTF-8 in strings (possible in Linux paths) becomes U+FFFD instead of throwing.
std::string dump_compact(const Json& value);
std::string dump_compact(const OrderedJson& value);

}  // namespace common
