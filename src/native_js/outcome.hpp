#pragma once
// A value or the error text that the script host answers in its place. The texts are the host's
// fixed codes or a script's own message, and callers pass them on unchanged.
#include <optional>
#include <string>
#include <utility>

namespace native_js {

struct Failure {
    std::string text;
};

template <typename T>
class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(Failure failure) : error_(std::move(failure.text)) {}

    bool ok() const { return value_.has_value(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

}  // namespace native_js
