#pragma once
// The Maker stages answer a value or the sentence of their failure ("EMPTY_IMAGE", the cancelled
// message, ...); the build passes that sentence on unchanged.
#include <string>
#include <utility>
#include <variant>

namespace maker {

inline constexpr const char* kCancelled = "Đã hủy dựng Maker.";

struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <typename T>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure f) : v_(std::in_place_index<1>, std::move(f.message)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return std::get<1>(v_); }

private:
    std::variant<T, std::string> v_;
};

// For the stages that change their input in place and answer nothing but a possible failure.
struct Done {};

}  // namespace maker
