/*
 * Reduces a connection and a design to one digest, so that cached work is matched by comparing a
 * single string.
 */
#include "native_timetable/scope.hpp"

#include "common/sha256.hpp"
#include "common/uuid.hpp"

namespace native_timetable {

common::Result<std::string> scope(const native_image::Connection& connection, std::string_view project_id) {
    if (!common::uuid::parse(project_id)) return common::fail(kBadProjectId);
    std::string_view address = connection.url;
    // Only slashes: "https://host/" and "https://host" are one service, "https://host/ " is not.
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    std::string bytes;
    bytes.reserve(address.size() + connection.token.size() + project_id.size() + 2);
    // The zero bytes keep the fields apart: without them, "ab" then "c" would hash the same as "a"
    // then "bc".
    bytes.append(address).push_back('\0');
    bytes.append(connection.token).push_back('\0');
    bytes.append(project_id);
    return common::sha256_hex(bytes);
}

}  // namespace native_timetable
