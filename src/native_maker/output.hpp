#pragma once
// One Maker build result, whichever way the build ran: the product, the preview picture, the
// palette and the script's optional check and assembly values.
#include "common/json.hpp"
#include "common/result.hpp"
#include "maker/products.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace native_maker {

inline constexpr const char* kInvalidOutput = "INVALID_NATIVE_MAKER_OUTPUT";

// The preview picture: RGBA bytes as standard Base64 text, carried and hashed as it stands. A
// native build that knows the text's hash gives it, and then leaves the text out (empty) when it
// is the hash the page said it holds, as the answer leaves the picture out then.
struct Preview {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;
    std::optional<std::string> hash;
};

struct Output {
    maker::products::Output output;
    Preview preview;
    common::Json palette;                 // passed on unchanged
    std::optional<common::Json> check;     // only the script gives these
    std::optional<common::Json> assembly;
};

// Reads a build answer: `palette`, `preview` (an object or [width, height, rgba]), `parts`,
// `measurements` and `warnings` required, `check` and `assembly` optional, other keys passed over.
// The message says what was wrong; the build job answers kInvalidOutput whatever it is.
common::Result<Output> read_output(const common::Json& value);

}  // namespace native_maker
