#pragma once
// What a command body answers: a JSON value (JSON null for "nothing"), JSON text ready to send,
// raw bytes, or a rejection.
#include "common/json.hpp"
#include "storage/error.hpp"

#include <string>
#include <variant>

namespace desktop {

// Raw bytes, sent as a binary body; the page receives an ArrayBuffer.
struct Bytes {
    std::string data;
};

// The value the page's promise fails with: a plain string, or a {"code", "message"} record.
struct Rejection {
    common::OrderedJson value;
};

// A JSON answer already written as compact text by the code that made it (a builder's mesh
// result): sent as it is, never read back into a value and written again.
struct JsonText {
    std::string text;
};

using Reply = std::variant<common::OrderedJson, Bytes, Rejection, JsonText>;

inline Reply json_null() { return common::OrderedJson(nullptr); }

inline Rejection text_rejection(std::string text) { return Rejection{common::OrderedJson(std::move(text))}; }

// A storage error record as the page receives it: {"code", "message"}, in that order.
inline Rejection record_rejection(const storage::StoreError& error) { return Rejection{error.to_json()}; }

}  // namespace desktop
