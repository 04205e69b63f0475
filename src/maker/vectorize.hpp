#pragma once
// The vectoriser: the picture becomes an immutable snapshot of its quantised labels, palette,
// background choice and, per palette colour, the outline regions of that colour in pixel units.
// Everything later in the native pipeline works from a snapshot; it also renders itself as an
// RGBA preview.
#include "common/job_slot.hpp"
#include "maker/contours.hpp"
#include "maker/quantize.hpp"
#include "maker/result.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace maker::vectorize {

inline constexpr const char* kInvalidSnapshot = "INVALID_MAKER_SNAPSHOT";

// What the vectoriser reads of a Maker request: the vectorise settings as the request resolves
// them (eps and tension already scaled to pixels) and the decoded picture. The caller reads both
// from the request, after its own cancel check, and answers their errors unchanged.
struct Settings {
    std::uint64_t k = 4;
    std::uint64_t denoise = 1;
    std::uint64_t smooth = 3;
    double min_area = 5;
    double eps = 35.0 / 100 * 3;
    double tension = 65.0 / 100 * 1.4;
};

struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4 bytes, row by row from the top
};

struct Input {
    Settings settings;
    Picture picture;
};

struct Snapshot {
    std::vector<std::int16_t> labels;  // per pixel, -1 for no colour
    std::vector<quantize::Color> palette;
    std::vector<std::vector<contours::Region>> regions;  // per palette entry, pixel units
    std::uint32_t width = 0, height = 0;
    std::int16_t background = -1;
    bool transparent = false;

    // Width x height x 4 bytes: each pixel its palette colour with alpha 255, or 0, 0, 0, 0.
    static Result<std::vector<std::uint8_t>> preview(const Snapshot& snapshot, const common::CancelFlag& cancel);
    // The memory the snapshot keeps, counted over list capacities; compared with the cache budget.
    static std::size_t retained_bytes(const Snapshot& snapshot);
};

Result<Snapshot> vectorize(const Input& input, const common::CancelFlag& cancel);

}  // namespace maker::vectorize
