#pragma once
// The argument reader shared by every command. Each argument is read from the call's JSON object
// under its camelCase key, in the order the command lists them; the first failure rejects the call
// with "invalid args `KEY` for command `NAME`: " and the reader's message, and nothing later is
// read. Types are strict: a string is not a number, and an integer argument refuses 3.0.
#include "common/json.hpp"
#include "desktop/command.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Thrown by the reader and by the state lookup of a command; the dispatcher answers its text as
// the call's rejection (a plain JSON string). It never leaves the dispatcher.
struct ArgsError {
    std::string text;
};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);

// "null", "boolean", "integer", "float", "string", "array" or "object".
const char* json_kind(const common::Json& value);

// Decodes one value into T; gives the reader's message on failure. Specialised for the types
// commands take; a record argument brings its own reader (see Args::required_with).
template <typename T>
struct Decode;

#define VARNOK_DECODE(T) \
    template <>          \
    struct Decode<T> {   \
        static std::optional<std::string> read(const common::Json& value, T& out); \
    }
VARNOK_DECODE(std::string);
VARNOK_DECODE(bool);
VARNOK_DECODE(std::int64_t);
VARNOK_DECODE(std::uint64_t);
VARNOK_DECODE(int);
VARNOK_DECODE(double);
VARNOK_DECODE(common::Json);                // any value, null included
VARNOK_DECODE(std::vector<std::uint8_t>);  // a JSON array of integers 0 to 255
#undef VARNOK_DECODE

class Args {
public:
    Args(std::string command, const CallArgs& args) : command_(std::move(command)), args_(&args) {}

    // A required key that is missing, or a value of the wrong type, throws ArgsError.
    template <typename T>
    T required(std::string_view key) const {
        return required_with<T>(key, &Decode<T>::read);
    }
    // Missing or JSON null: absent.
    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        return optional_with<T>(key, &Decode<T>::read);
    }

    // `read(const common::Json&, T&) -> std::optional<std::string>`: the message on failure.
    template <typename T, typename Reader>
    T required_with(std::string_view key, Reader read) const {
        const common::Json* value = find(key);
        if (!value) fail(key, "missing required key");
        return decode<T>(key, *value, read);
    }
    template <typename T, typename Reader>
    std::optional<T> optional_with(std::string_view key, Reader read) const {
        const common::Json* value = find(key);
        if (!value || value->is_null()) return std::nullopt;
        return decode<T>(key, *value, read);
    }

    const std::string& command() const { return command_; }

private:
    template <typename T, typename Reader>
    T decode(std::string_view key, const common::Json& value, Reader& read) const {
        T out{};
        if (std::optional<std::string> message = read(value, out)) fail(key, *message);
        return out;
    }
    // The value under `key`, or null when the object has no such key. Throws when the arguments
    // are not a JSON object at all (raw bytes, malformed JSON, another JSON value).
    const common::Json* find(std::string_view key) const;
    [[noreturn]] void fail(std::string_view key, std::string_view message) const;

    std::string command_;
    const CallArgs* args_;
};

}  // namespace desktop
