#pragma once
// Design records as the page sends them, parsed from text the way the bridge hands them over.
#include "common/json.hpp"

#include <stdexcept>
#include <string>

namespace testing_support {

inline const std::string kDesignId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

inline common::Json parse(const std::string& text) {
    auto parsed = common::parse_json_strict(text);
    if (!parsed.value) throw std::runtime_error(parsed.error);
    return *parsed.value;
}

inline common::Json design_record(const std::string& kind = "maker", const std::string& id = kDesignId,
                                  const std::string& updated_at = "2024-05-01T08:30:00Z", int revision = 3) {
    const std::string rev = std::to_string(revision);
    return parse(R"({"kind":")" + kind + R"(","id":")" + id + R"(","revision":)" + rev +
                 R"(,"name":"Móc khóa","updatedAt":")" + updated_at + R"(","document":{"schemaVersion":1,"id":")" +
                 id + R"(","revision":)" + rev + "}}");
}

}  // namespace testing_support
