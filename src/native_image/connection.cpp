/*
 * Fills a Connection from a JSON value through a table that binds two named text fields to the
 * members of out.
 */
#include "native_image/connection.hpp"

#include "common/record_reader.hpp"

namespace native_image {

std::optional<std::string> read_connection(const common::Json& value, Connection& out) {
    namespace record = common::record;
    static const record::Shape shape{"Connection", 2, "fewer elements in array"};
    return record::read(value, shape, {{"url", record::text(out.url)}, {"token", record::text(out.token)}});
}

}  // namespace native_image
