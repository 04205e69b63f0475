/*
 * Enlarges a picture tile by tile through one model session and writes each answer straight into a
 * picture of twice the size. The colour pass runs over every tile first and sets alpha to 255; the
 * alpha pass, if there is one, then overwrites only that fourth byte. All tiles share one input
 * tensor, refilled before each run. Any failure or cancellation returns its message and drops the
 * partly filled picture.
 */
#include "local_image/enhance.hpp"

#include "local_image/alpha.hpp"
#include "local_image/runtime.hpp"

#include <algorithm>
#include <cmath>

namespace local_image {

namespace {

// The sizes hang together: 240 + 2 x 8 = 256 going in, 2 x 240 = 480 coming out. The answer holds
// no context, so tiles are laid edge to edge without blending.
constexpr std::size_t kTile = 240;
constexpr std::size_t kContext = 8;
constexpr std::size_t kInput = 256;
constexpr std::size_t kOutput = 480;
constexpr std::size_t kPlane = kOutput * kOutput;

// Positions outside the picture repeat its edge pixel. `size` must not be 0, or size - 1 would
// wrap; enhance refuses sides below 8 before it gets here.
std::size_t clamped(std::ptrdiff_t v, std::size_t size) {
    if (v < 0) return 0;
    return std::min(static_cast<std::size_t>(v), size - 1);
}

}  // namespace

std::uint8_t to_byte(float v) {
    if (std::isnan(v)) return 0;
    const float scaled = std::round(v * 255.0f);  // halves away from zero; infinities stay infinite
    // Both limits are tested before the cast, which is undefined for a float outside the byte's
    // range. For example 0.5 scales to 127.5 and rounds to 128.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(scaled);
}

std::variant<Picture, std::string> enhance(const std::filesystem::path& library, std::span<const std::uint8_t> model,
                                           std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba,
                                           const std::atomic<bool>& cancel, const TileProgress& progress) {
    // This must come first: prepare_alpha indexes `rgba` by width and height without checking its
    // length.
    if (width < 8 || width > 640 || height < 8 || height > 640 || rgba.size() != width * height * 4)
        return std::string(kEnhanceSizeRefused);
    if (auto stop = cancelled(cancel)) return *stop;
    const PreparedAlpha prepared = prepare_alpha(width, height, rgba);
    Picture out{2 * width, 2 * height, std::vector<std::uint8_t>(4 * width * height * 4, 0)};
    // A fully transparent picture is answered as zeros, before any runtime or model is loaded.
    if (prepared.all_transparent) return out;

    auto made = session(library, model);
    if (auto* failure = std::get_if<std::string>(&made)) return *failure;
    // Refers into `made`, which has to outlive every run below.
    const Session& model_session = std::get<Session>(made);
    const auto input_name = model_session.input_name(0);
    const auto output_name = model_session.output_name(0);
    if (!input_name) return std::string(kRunFailed);
    if (!output_name) return std::string(kOutputInvalid);

    std::vector<std::pair<std::string, Tensor>> inputs(1);
    inputs[0].first = *input_name;
    Tensor& tensor = inputs[0].second;
    tensor.shape = {1, 3, static_cast<std::int64_t>(kInput), static_cast<std::int64_t>(kInput)};
    tensor.values.assign(3 * kInput * kInput, 0.0f);
    const std::vector<std::string> outputs{*output_name};

    // Rounded up, so a partial tile still counts: 640 pixels give (640 + 239) / 240 = 3 columns,
    // the last covering 160.
    const std::size_t columns = (width + kTile - 1) / kTile;
    const std::size_t rows = (height + kTile - 1) / kTile;
    const std::vector<std::uint8_t>* passes[2] = {&prepared.colour, prepared.alpha ? &*prepared.alpha : nullptr};
    const std::size_t total = columns * rows * (prepared.alpha ? 2 : 1);
    std::size_t done = 0;
    if (progress) progress(done, total);
    for (int pass = 0; pass < 2 && passes[pass] != nullptr; ++pass) {
        const std::vector<std::uint8_t>& picture = *passes[pass];
        for (std::size_t ty = 0; ty < rows; ++ty) {
            for (std::size_t tx = 0; tx < columns; ++tx) {
                if (auto stop = cancelled(cancel)) return *stop;
                for (std::size_t i = 0; i < kInput; ++i) {
                    // For the first tile and i = 0 the unsigned subtraction wraps, and the signed
                    // parameter of clamped turns it back into -8, which becomes row 0.
                    const std::size_t y = clamped(static_cast<std::ptrdiff_t>(kTile * ty + i) - kContext, height);
                    for (std::size_t j = 0; j < kInput; ++j) {
                        const std::size_t x = clamped(static_cast<std::ptrdiff_t>(kTile * tx + j) - kContext, width);
                        const std::uint8_t* px = &picture[(y * width + x) * 4];
                        // The picture interleaves its channels, while the tensor wants three whole
                        // planes one after the other.
                        for (std::size_t c = 0; c < 3; ++c)
                            tensor.values[(c * kInput + i) * kInput + j] = static_cast<float>(px[c]) / 255.0f;
                    }
                }
                auto ran = model_session.run_steps(inputs, outputs);
                if (auto* failure = std::get_if<RunFailure>(&ran)) {
                    switch (*failure) {
                        case RunFailure::input: return std::string(kTensorFailed);
                        case RunFailure::run: return std::string(kRunFailed);
                        case RunFailure::output: return std::string(kOutputInvalid);
                    }
                }
                const std::vector<Tensor>& answer = std::get<std::vector<Tensor>>(ran);
                if (answer.empty() || !answer[0].readable) return std::string(kOutputInvalid);
                const Tensor& result = answer[0];
                const std::vector<std::int64_t> expected{1, 3, static_cast<std::int64_t>(kOutput),
                                                         static_cast<std::int64_t>(kOutput)};
                // The copy below indexes three planes of 480 x 480 without further checks, so both
                // the shape and the number of values must match.
                if (result.shape != expected || result.values.size() != 3 * kPlane)
                    return std::string(kEnhanceShapeRefused);
                if (auto stop = cancelled(cancel)) return *stop;

                // The last tile is cut to the picture: at width 640 and tx = 2, 1280 - 960 = 320
                // columns are kept and the rest, enlarged from repeated edge pixels, is dropped.
                // The subtraction cannot wrap, since each tile starts inside the picture.
                const std::size_t copy_rows = std::min(kOutput, 2 * height - kOutput * ty);
                const std::size_t copy_cols = std::min(kOutput, 2 * width - kOutput * tx);
                for (std::size_t r = 0; r < copy_rows; ++r) {
                    std::uint8_t* row = &out.rgba[((kOutput * ty + r) * out.width + kOutput * tx) * 4];
                    const float* v = &result.values[r * kOutput];
                    for (std::size_t c = 0; c < copy_cols; ++c) {
                        std::uint8_t* px = row + c * 4;
                        if (pass == 0) {
                            px[0] = to_byte(v[c]);
                            px[1] = to_byte(v[kPlane + c]);
                            px[2] = to_byte(v[2 * kPlane + c]);
                            px[3] = 255;
                        } else {
                            // The alpha picture is grey, so the first of the three answered planes
                            // is enough.
                            px[3] = to_byte(v[c]);
                        }
                    }
                }
                if (progress) progress(++done, total);
            }
        }
    }
    return out;
}

}  // namespace local_image
