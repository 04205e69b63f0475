#pragma once
// The native product builder: which requests it builds, and the building itself. Everything it
// does not build goes to the Maker geometry script.
#include "common/job_slot.hpp"
#include "maker/input.hpp"
#include "maker/products.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace maker::products {

// True only for requests the native assembly builds in full; never fails, never has side effects.
bool supports_rust(const input::Request& request);

// The text the assembly answers when it meets a request outside the native set.
const char* unsupported();

// Builds the product of a request that passed `supports_rust` from its edited picture; the font is
// present when the request has text to draw.
Result<Output> build_keychain_with_text(const input::Request& request, const vectorize::Snapshot& picture,
                                        std::optional<std::span<const std::uint8_t>> font,
                                        const common::CancelFlag& cancel);

}  // namespace maker::products
