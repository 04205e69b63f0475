/*
 * Turns a store error into the JSON object of a rejection, and an errno value into readable text.
 */
#include "storage/error.hpp"

#include <system_error>

namespace storage {

common::OrderedJson StoreError::to_json() const {
    common::OrderedJson record = common::OrderedJson::object();
    record["code"] = code;
    record["message"] = message;
    return record;
}

std::string system_text(int error_number) { return std::generic_category().message(error_number); }

}  // namespace storage
