#pragma once
// What a command body answers: a JSON value (JSON null for "nothing"), raw bytes, or a rejection.
#include "common/json.hpp"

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

using Reply = std::variant<common::OrderedJson, Bytes, Rejection>;

inline Reply json_null() { return common::OrderedJson(nullptr); }

inline Rejection text_rejection(std::string text) { return Rejection{common::OrderedJson(std::move(text))}; }

// The error record's JSON form, keys in the order code, message. A stand-in until the storage
// error type lands; it then converts itself into the same object.
inline Rejection record_rejection(std::string code, std::string message) {
    common::OrderedJson record = common::OrderedJson::object();
    record["code"] = std::move(code);
    record["message"] = std::move(message);
    return Rejection{std::move(record)};
}

}  // namespace desktop
