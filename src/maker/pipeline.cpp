/*
 * Runs a request through decoding, vectorising, edits and product assembly, and gathers the
 * product, preview pixels and palette in one Built. build does the whole chain, while finish takes
 * over from a picture that is already edited and changes its palette in place. The layer colours
 * are applied between assembly and preview, so that order decides which palette each of them sees.
 * Errors from the steps are handed on unchanged.
 */
#include "maker/pipeline.hpp"

#include "maker/assembly.hpp"
#include "maker/edit.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace maker::pipeline {
namespace {

using common::Json;

bool hex_colour(const Json& value) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 7 || text[0] != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Reads exactly two characters and ignores the parse result, so the caller must have checked them
// with hex_colour first; "ff" gives 255.
std::uint8_t hex_pair(std::string_view two) {
    unsigned value = 0;
    std::from_chars(two.data(), two.data() + 2, value, 16);
    return static_cast<std::uint8_t>(value);
}

}  // namespace

Result<vectorize::Settings> vectorize_settings(const input::Request& request) {
    Result<input::Settings> settings = request.settings();
    if (!settings) return fail(settings.error());
    return vectorize::Settings{settings->k,    settings->denoise, settings->smooth,
                               settings->minA, settings->eps,     settings->tension};
}

Result<vectorize::Input> vectorize_input(const input::Request& request) {
    Result<vectorize::Settings> settings = vectorize_settings(request);
    if (!settings) return fail(settings.error());
    Result<std::string> rgba = request.rgba();
    if (!rgba) return fail(rgba.error());
    vectorize::Input in;
    in.settings = *settings;
    in.picture = {request.image.width, request.image.height, std::vector<std::uint8_t>(rgba->begin(), rgba->end())};
    return in;
}

// Entries are changed as they are read, so on an error the earlier ones are already recoloured and
// the picture should not be used further. Layers or colors that are missing or not objects mean no
// change and no error.
std::optional<std::string> apply_layer_colours(const Json& layers, vectorize::Snapshot& picture) {
    if (!layers.is_object()) return std::nullopt;
    auto colors = layers.find("colors");
    if (colors == layers.end() || !colors->is_object()) return std::nullopt;
    for (const auto& [key, value] : colors->items()) {
        std::size_t index = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key must be digits that name an existing entry. Parsing "12a" yields 12 but
        // stops before the end, and a number too large for size_t comes back as an error; both are
        // refused.
        const bool digits = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || error != std::errc() || end != key.data() + key.size() || index >= picture.palette.size() ||
            !hex_colour(value))
            return std::string(products::kInvalidLayer);
        const std::string& text = value.get_ref<const std::string&>();
        // Only the colour fields change. The pixel count n and the labels stay, so the preview
        // shows the same areas in new colours.
        quantize::Color& colour = picture.palette[index];
        colour.hex = text;
        colour.r = hex_pair(std::string_view(text).substr(1, 2));
        colour.g = hex_pair(std::string_view(text).substr(3, 2));
        colour.b = hex_pair(std::string_view(text).substr(5, 2));
    }
    return std::nullopt;
}

Result<Built> finish(const input::Request& request, vectorize::Snapshot& picture,
                     std::optional<std::span<const std::uint8_t>> font, const common::CancelFlag& cancel,
                     products::Road road) {
    Result<products::Output> product = products::build_keychain_with_text(request, picture, font, cancel, road);
    if (!product) return fail(product.error());
    // Must follow the product build, which is given the palette as it was before recolouring, and
    // precede the preview and the palette list, which show the new colours.
    if (auto error = apply_layer_colours(request.layers, picture)) return fail(*error);
    Result<std::vector<std::uint8_t>> pixels = vectorize::Snapshot::preview(picture, cancel);
    if (!pixels) return fail(pixels.error());
    Built built;
    built.product = std::move(*product);
    built.width = picture.width;
    built.height = picture.height;
    built.rgba = std::move(*pixels);
    try {
        for (const quantize::Color& c : picture.palette)
            built.palette.push_back({{"r", c.r}, {"g", c.g}, {"b", c.b}, {"n", c.n}, {"hex", c.hex}});
    } catch (const Json::exception&) {
        return fail(kBadPalette);
    }
    return built;
}

Result<Built> build(const input::Request& request, std::optional<std::span<const std::uint8_t>> font,
                    const common::CancelFlag& cancel, products::Road road) {
    Result<vectorize::Input> in = vectorize_input(request);
    if (!in) return fail(in.error());
    Result<vectorize::Snapshot> picture = vectorize::vectorize(*in, cancel);
    if (!picture) return fail(picture.error());
    // The edits yield a snapshot of their own, and finish recolours that one, leaving the
    // vectorised picture as it was.
    Result<vectorize::Snapshot> edited = edit::apply_edits(*picture, request, cancel);
    if (!edited) return fail(edited.error());
    return finish(request, *edited, font, cancel, road);
}

}  // namespace maker::pipeline
