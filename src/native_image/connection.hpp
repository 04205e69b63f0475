#pragma once
// The user's service connection as the page hands it to the product commands. The native side
// neither checks nor changes the two strings; it only passes them on.
#include "common/json.hpp"
#include "resources/loader.hpp"

#include <optional>
#include <string>

namespace native_image {

struct Connection {
    std::string url;
    std::string token;

    resources::ServiceConnection for_loader() const { return {url, token}; }
};

// The argument reader: {"url", "token"} exactly, or [url, token].
std::optional<std::string> read_connection(const common::Json& value, Connection& out);

}  // namespace native_image
