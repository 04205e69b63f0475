#pragma once
// The answer of a successful Maker build: the preview message of its result.
#include "common/result.hpp"
#include "native_maker/output.hpp"

#include <optional>
#include <string>

namespace native_maker {

// The preview metadata (the picture left out when `known_preview` is its hash), the palette, the
// assembly and the check (null when absent), and the product, written as one message.
common::Result<std::string> preview_response(const Output& result, const std::optional<std::string>& known_preview);

}  // namespace native_maker
