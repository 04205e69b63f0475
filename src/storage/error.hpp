#pragma once
// The one error record of every command that works with files, the data directory, dialogs, the
// remembered connection, the resource cache and on-device image processing. It reaches the page
// as the command's rejection: {"code", "message"}, in that order.
#include "common/json.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace storage {

namespace codes {
inline constexpr const char* kInvalidInput = "INVALID_INPUT";
inline constexpr const char* kReadFailed = "READ_FAILED";
inline constexpr const char* kWriteFailed = "WRITE_FAILED";
inline constexpr const char* kInvalidProject = "INVALID_PROJECT";
inline constexpr const char* kUnsupportedSchema = "UNSUPPORTED_SCHEMA";
inline constexpr const char* kInvalidDesign = "INVALID_DESIGN";
inline constexpr const char* kLocalImageFailed = "LOCAL_IMAGE_FAILED";
}  // namespace codes

// A poisoned shared-state lock, whichever lock it is.
inline constexpr const char* kStateUnavailable = "Không truy cập được trạng thái dự án.";

struct StoreError {
    std::string code;
    // Shown to the user: a fixed sentence, or the underlying failure's own text unchanged.
    std::string message;

    StoreError(std::string code_, std::string message_) : code(std::move(code_)), message(std::move(message_)) {}

    // The rejection value: exactly the keys "code" and "message", in that order.
    common::OrderedJson to_json() const;

    bool operator==(const StoreError&) const = default;
};

// The system's description of an errno value ("No such file or directory"), without any prefix.
std::string system_text(int error_number);

// Nothing on success.
using Status = std::optional<StoreError>;

template <typename T>
using Result = std::variant<T, StoreError>;

template <typename T>
const StoreError* error_of(const Result<T>& result) {
    return std::get_if<StoreError>(&result);
}

}  // namespace storage
