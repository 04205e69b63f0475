#pragma once
// Where a text that the strict reading refuses went wrong, for a caller that must say more than
// "not valid JSON": a command's arguments are one object, and the argument that held the fault
// is the one to name.
#include <string>
#include <string_view>

namespace common {

// When `text` is an object whose strict reading fails inside the value of one of its keys (or
// because that key is repeated), the key; else empty (a valid text, a fault in the object's own
// punctuation between its members, or a text that is no object).
std::string json_fault_key(std::string_view text);

}  // namespace common
