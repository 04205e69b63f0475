#pragma once
// The native product builder: which requests it builds, and the building itself. Everything it
// does not build goes to the Maker geometry script.
#include "common/job_slot.hpp"
#include "maker/input.hpp"
#include "maker/products.hpp"
#include "maker/result.hpp"
#include "maker/road.hpp"
#include "maker/vectorize.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace maker::products {

// True only for requests the native assembly builds in full; never fails, never has side effects.
bool supports_rust(const input::Request& request);

// The text the assembly answers when it meets a request outside the native set.
const char* unsupported();

// The feature the script's build does not make yet, named for the person who asked for it
// (Vietnamese, lower case); empty when the script builds the whole request.
std::string missing_in_script(const input::Request& request, const common::Json& values);

// Builds the product of a request that passed `supports_rust` from its edited picture; the font is
// present when the request has text to draw.
Result<Output> build_keychain_with_text(const input::Request& request, const vectorize::Snapshot& picture,
                                        std::optional<std::span<const std::uint8_t>> font,
                                        const common::CancelFlag& cancel, Road road = Road::native);

}  // namespace maker::products
