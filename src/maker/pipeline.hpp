#pragma once
// The Maker build from request to result, shared by the native build job and the WebAssembly
// build the Maker geometry script carries, so that both answer the same bits for one request:
// vectorise, apply the edits, assemble the product, recolour the layers, draw the preview and
// list the palette.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/assembly.hpp"
#include "maker/input.hpp"
#include "maker/products.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace maker::pipeline {

inline constexpr const char* kBadPalette = "Không đọc được bảng màu Maker.";

struct Built {
    products::Output product;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // the preview picture
    common::Json palette = common::Json::array();
};

// The vectorise settings of a request, and its whole picture-processing input: the settings
// and the decoded pixels.
Result<vectorize::Settings> vectorize_settings(const input::Request& request);
Result<vectorize::Input> vectorize_input(const input::Request& request);

// Changes the palette entries the request's layer colours name; "INVALID_MAKER_LAYER" for a
// key that is not a palette index or a value that is not "#" and six hex digits.
std::optional<std::string> apply_layer_colours(const common::Json& layers, vectorize::Snapshot& picture);

// Everything after the edits, for a request that passed `products::supports_rust`.
Result<Built> finish(const input::Request& request, vectorize::Snapshot& picture,
                     std::optional<std::span<const std::uint8_t>> font, const common::CancelFlag& cancel,
                     products::Road road = products::Road::native);

// The whole build from the request, for a caller that keeps no vectorised picture of its own.
Result<Built> build(const input::Request& request, std::optional<std::span<const std::uint8_t>> font,
                    const common::CancelFlag& cancel, products::Road road = products::Road::native);

}  // namespace maker::pipeline
