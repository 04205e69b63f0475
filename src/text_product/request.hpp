#pragma once
// The build request of a text product: the page's parameter set and the design revision it was
// built from. Its compact bytes are the fingerprint of a build, so two requests that mean the same
// must give the same bytes, whatever order the page wrote the parameters in.
#include "common/json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace text_product {

struct Request {
    common::Json parameters;  // any JSON value here; a build needs an object
    std::uint64_t revision = 0;
};

// {"parameters", "revision"} exactly, or [parameters, revision]; the revision a JSON integer of 0
// or more (2.5, 3.0 and -1 are refused). Gives the reader's message on failure.
std::optional<std::string> read_request(const common::Json& value, Request& out);

// The object form, fields `parameters` then `revision`.
common::Json to_json(const Request& request);

// The object form as compact JSON: no white space, object keys in ascending byte order at every
// depth, integers as integers, every other number in the shortest text that reads back to the
// same double, non-ASCII characters written as they are.
std::string to_compact_bytes(const Request& request);

// The same writing for any value.
std::string compact_bytes(const common::Json& value);

}  // namespace text_product
