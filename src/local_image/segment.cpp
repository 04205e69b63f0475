/*
 * Turns a picture and its prompt points into a copy whose alpha is cleared outside the chosen
 * object. Size and points are checked before anything is allocated; the resized, normalised
 * picture then goes through the encoder, whose outputs travel to the decoder together with the
 * scaled points. Both the input sampling and the final mask lookup work from the same rounded
 * size, so points, picture and mask stay aligned. The cancel flag is read between stages and once
 * per pixel row, and a stop or failure returns a text, not a partial picture.
 */
#include "local_image/segment.hpp"

#include "local_image/runtime.hpp"

#include <algorithm>
#include <cmath>

namespace local_image {

namespace {

// One mask cell spans 1024 / 256 = 4 frame pixels, which is the 0.25 used when the mask is read
// back; changing either size means changing that factor.
constexpr std::size_t kFrame = 1024;
constexpr std::size_t kCells = 256;
constexpr std::size_t kMaskValues = 3 * kCells * kCells;
constexpr double kMean[3] = {0.485, 0.456, 0.406};
constexpr double kStd[3] = {0.229, 0.224, 0.225};

// The pointer leads into `values`, so it lasts only as long as that vector. A missing name and an
// unreadable tensor both give null.
const Tensor* find_output(const std::vector<std::string>& names, const std::vector<Tensor>& values,
                          const char* name) {
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i] == name) return values[i].readable ? &values[i] : nullptr;
    return nullptr;
}

}  // namespace

// The upper edges are exclusive: in a 640 wide picture x may be 639.9 but not 640. Background
// points alone are refused, since nothing would say what to keep.
std::optional<std::string> validate_points(std::size_t width, std::size_t height, std::span<const Point> points) {
    if (points.empty() || points.size() > 32) return std::string(kPointsRefused);
    bool keep = false;
    const double w = static_cast<double>(width), h = static_cast<double>(height);
    for (const Point& p : points) {
        // NaN fails every comparison, so the positive forms refuse it.
        const bool inside = std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.0 && p.x < w && p.y >= 0.0 && p.y < h;
        if (!inside || (p.label != 0 && p.label != 1)) return std::string(kPointsRefused);
        keep = keep || p.label == 1;
    }
    if (!keep) return std::string(kPointsRefused);
    return std::nullopt;
}

// Reads three scores without checking the count, so the caller must have done so. With 0.7, 0.9,
// 0.9 the answer is 1, as the last comparison is strict.
std::size_t best_mask(std::span<const float> scores) {
    std::size_t best = 0;
    if (scores[1] > scores[best]) best = 1;
    if (scores[2] > scores[best]) best = 2;
    return best;
}

std::variant<std::vector<std::uint8_t>, std::string> segment(const std::filesystem::path& library,
                                                             std::span<const std::uint8_t> encoder,
                                                             std::span<const std::uint8_t> decoder, std::size_t width,
                                                             std::size_t height, std::span<const std::uint8_t> rgba,
                                                             std::span<const Point> points,
                                                             const std::atomic<bool>& cancel) {
    // The bounds come first, so the product is at most 1280 * 1280 * 4 and cannot overflow; the
    // exact length match is what makes the later pixel indexing valid.
    if (width < 8 || width > 1280 || height < 8 || height > 1280 || rgba.size() != width * height * 4)
        return std::string(kSegmentSizeRefused);
    if (auto refused = validate_points(width, height, points)) return *refused;
    if (auto stop = cancelled(cancel)) return *stop;

    // The longer side becomes 1024: 640 x 480 gives s = 1.6 and a resized area of 1024 x 768. Even
    // 1280 x 8 keeps 6 rows.
    const double s = static_cast<double>(kFrame) / static_cast<double>(std::max(width, height));
    const auto rw = static_cast<std::size_t>(std::round(static_cast<double>(width) * s));
    const auto rh = static_cast<std::size_t>(std::round(static_cast<double>(height) * s));

    std::vector<std::pair<std::string, Tensor>> encoder_inputs(1);
    encoder_inputs[0].first = "pixel_values";
    Tensor& pixels = encoder_inputs[0].second;
    pixels.shape = {1, 3, static_cast<std::int64_t>(kFrame), static_cast<std::int64_t>(kFrame)};
    // Frame pixels beyond the resized picture keep this zero, which after normalisation equals the
    // mean colour.
    pixels.values.assign(3 * kFrame * kFrame, 0.0f);
    // Maps a resized pixel's centre back to the source and yields two neighbours and the weight of
    // the second. At s = 1.6, position 1 gives 1.5 / 1.6 - 0.5 = 0.4375, so neighbours 0 and 1
    // with weight 0.4375. Clamping makes border pixels repeat instead of reading outside.
    const auto source = [&](std::size_t out, std::size_t size, std::size_t& a, std::size_t& b, double& f) {
        const double v = std::clamp((static_cast<double>(out) + 0.5) / s - 0.5, 0.0, static_cast<double>(size - 1));
        a = static_cast<std::size_t>(std::floor(v));
        b = std::min(a + 1, size - 1);
        f = v - static_cast<double>(a);
    };
    // The frame is stored one colour plane after another, while the source interleaves four bytes
    // per pixel; alpha is not given to the model.
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t y = 0; y < rh; ++y) {
            if (auto stop = cancelled(cancel)) return *stop;
            std::size_t y0, y1;
            double fy;
            source(y, height, y0, y1, fy);
            float* row = &pixels.values[(c * kFrame + y) * kFrame];
            for (std::size_t x = 0; x < rw; ++x) {
                std::size_t x0, x1;
                double fx;
                source(x, width, x0, x1, fx);
                const auto at = [&](std::size_t py, std::size_t px) {
                    return static_cast<double>(rgba[(py * width + px) * 4 + c]);
                };
                const double v = (at(y0, x0) * (1 - fx) * (1 - fy) + at(y0, x1) * fx * (1 - fy) +
                                  at(y1, x0) * (1 - fx) * fy + at(y1, x1) * fx * fy) /
                                 255.0;
                row[x] = static_cast<float>((v - kMean[c]) / kStd[c]);
            }
        }
    }

    auto made_encoder = session(library, encoder);
    if (auto* failure = std::get_if<std::string>(&made_encoder)) return *failure;
    const Session& encoder_session = std::get<Session>(made_encoder);
    if (auto stop = cancelled(cancel)) return *stop;
    const auto encoder_outputs = encoder_session.output_names();
    if (!encoder_outputs) return std::string(kSamEncodeFailed);
    auto encoded = encoder_session.run_steps(encoder_inputs, *encoder_outputs);
    if (auto* failure = std::get_if<RunFailure>(&encoded))
        return std::string(*failure == RunFailure::input ? kSamTensorFailed : kSamEncodeFailed);
    auto& embeddings = std::get<std::vector<Tensor>>(encoded);
    for (const Tensor& t : embeddings)
        if (!t.readable) return std::string(kSamEncodeFailed);
    // `pixels` refers into this vector and must not be used from here on.
    encoder_inputs.clear();
    encoder_inputs.shrink_to_fit();  // the 12 MiB frame is not needed by the decoder

    if (auto stop = cancelled(cancel)) return *stop;
    auto made_decoder = session(library, decoder);
    if (auto* failure = std::get_if<std::string>(&made_decoder)) return *failure;
    const Session& decoder_session = std::get<Session>(made_decoder);

    std::vector<std::pair<std::string, Tensor>> decoder_inputs;
    // Encoder outputs are passed on under their own names, so the decoder's inputs must carry the
    // same names.
    for (std::size_t i = 0; i < embeddings.size(); ++i)
        decoder_inputs.emplace_back((*encoder_outputs)[i], std::move(embeddings[i]));
    const auto n = static_cast<std::int64_t>(points.size());
    Tensor point_tensor{{1, 1, n, 2}, {}, false, {}, true};
    Tensor label_tensor{{1, 1, n}, {}, true, {}, true};
    for (const Point& p : points) {
        // Scaled by the rounded size, not by `s`, to match the resized picture: in a 1280 x 8
        // picture y = 4 becomes 4 * 6 / 8 = 3, where `s` would give 3.2.
        point_tensor.values.push_back(static_cast<float>(p.x * static_cast<double>(rw) / static_cast<double>(width)));
        point_tensor.values.push_back(static_cast<float>(p.y * static_cast<double>(rh) / static_cast<double>(height)));
        label_tensor.integers.push_back(p.label);
    }
    decoder_inputs.emplace_back("input_points", std::move(point_tensor));
    decoder_inputs.emplace_back("input_labels", std::move(label_tensor));
    if (auto stop = cancelled(cancel)) return *stop;

    // Every output is asked for, so a missing score or mask output is told apart from a failed run.
    const auto decoder_outputs = decoder_session.output_names();
    if (!decoder_outputs) return std::string(kSamDecodeFailed);
    auto decoded = decoder_session.run_steps(decoder_inputs, *decoder_outputs);
    if (auto* failure = std::get_if<RunFailure>(&decoded)) {
        // The embeddings are the runtime's own answers, so an input it cannot take is the points'.
        return std::string(*failure == RunFailure::input ? kSamPointsFailed : kSamDecodeFailed);
    }
    if (auto stop = cancelled(cancel)) return *stop;
    const auto& answer = std::get<std::vector<Tensor>>(decoded);
    const Tensor* scores = find_output(*decoder_outputs, answer, "iou_scores");
    if (scores == nullptr) return std::string(kSamScoresInvalid);
    const Tensor* masks = find_output(*decoder_outputs, answer, "pred_masks");
    if (masks == nullptr) return std::string(kSamMasksInvalid);
    // Must come before `best_mask` and the mask pointer below, which both rely on these exact
    // counts.
    if (scores->values.size() != 3 || masks->values.size() != kMaskValues) return std::string(kSamResultInvalid);
    for (float v : scores->values)
        if (!std::isfinite(v)) return std::string(kSamResultInvalid);
    for (float v : masks->values)
        if (!std::isfinite(v)) return std::string(kSamResultInvalid);

    // The masks lie one after another in score order; mask 2 starts at value 131072.
    const float* mask = &masks->values[best_mask(scores->values) * kCells * kCells];
    std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
    for (std::size_t j = 0; j < height; ++j) {
        if (auto stop = cancelled(cancel)) return *stop;
        // Takes the pixel's centre into the frame, then to a cell. For 480 rows resized to 768,
        // row 479 lands at 767.2 and in cell 191, so the padding cells from 192 on are not
        // consulted.
        const double my = static_cast<double>(rh) * (static_cast<double>(j) + 0.5) / static_cast<double>(height);
        const std::size_t cy = std::min(static_cast<std::size_t>(std::floor(my * 0.25)), kCells - 1);
        for (std::size_t k = 0; k < width; ++k) {
            const double mx = static_cast<double>(rw) * (static_cast<double>(k) + 0.5) / static_cast<double>(width);
            const std::size_t cx = std::min(static_cast<std::size_t>(std::floor(mx * 0.25)), kCells - 1);
            // A value of exactly 0 counts as background. Kept pixels are not written, so partial
            // transparency in the source survives.
            if (!(mask[cy * kCells + cx] > 0.0f)) out[(j * width + k) * 4 + 3] = 0;
        }
    }
    return out;
}

}  // namespace local_image
