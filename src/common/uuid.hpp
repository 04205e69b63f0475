#pragma once
// UUIDs as the page writes them. Parsing takes the four usual text forms; the record rules that
// want only the hyphenated one check the length themselves.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common::uuid {

using Bytes = std::array<std::uint8_t, 16>;

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", 32 digits alone, either of those in braces, or
// "urn:uuid:" + the hyphenated form. Hex digits of either case; version and variant are not checked.
std::optional<Bytes> parse(std::string_view text);

// Exactly the 36-character hyphenated form.
bool is_hyphenated(std::string_view text);

// Lower-case hyphenated form.
std::string format(const Bytes& value);

// A random (version 4) UUID from the system's secure generator.
Bytes random_v4();

}  // namespace common::uuid
