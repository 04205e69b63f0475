/*
 * Builds project JSON for tests and unwraps the outcomes of strict parsing and of storage calls.
 * Both unwrapping helpers throw std::runtime_error on failure, so the code after them runs only
 * with a real value.
 */
#pragma once
// Text-keychain projects as the page sends them and as files hold them.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace testing_support {

inline const std::string kProjectId = "3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b";
inline const std::string kOtherProjectId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A valid project, already in normal form.
inline common::Json project(const std::string& id = kProjectId, std::uint64_t revision = 3,
                            const std::string& updated_at = "2024-05-01T08:30:00Z") {
    return common::Json{
        {"schemaVersion", 1},
        {"id", id},
        {"revision", revision},
        {"name", "Móc khóa tên"},
        {"updatedAt", updated_at},
        {"unit", "mm"},
        {"product", "text-keychain"},
        {"parameters",
         {{"text", "Xin chào"},
          {"fontId", "be-vietnam-pro-bold"},
          {"widthMm", 50},
          {"baseThicknessMm", 3},
          {"textHeightMm", 1.2},
          {"baseColor", "#FFFFFF"},
          {"textColor", "#1a2b3c"}}},
    };
}

inline common::Json parse_json(const std::string& text) {
    auto parsed = common::parse_json_strict(text);
    if (!parsed.value) throw std::runtime_error(parsed.error);
    return *parsed.value;
}

// The reference points into `result`, so the result must outlive it: bound to a temporary, it
// dangles once the full expression ends.
template <typename T>
const T& value_of(const storage::Result<T>& result) {
    if (const storage::StoreError* error = storage::error_of(result)) {
        // ADD_FAILURE records the error's code without returning, which gtest's ASSERT macros
        // can't do in a non-void function; the throw then leaves, as there is no value to refer
        // to.
        ADD_FAILURE() << error->code << ": " << error->message;
        throw std::runtime_error(error->message);
    }
    return std::get<T>(result);
}

}  // namespace testing_support
