#pragma once
// A canvas read as the runs of its rows, and the 4-connected components of those runs. The fill,
// the clean-up and the area outside the picture ask only which component a pixel belongs to and
// how large or where that component is; on the masks of real pictures a row holds a few runs, so
// joining the runs of neighbouring rows costs a small part of one pass over the pixels, where a
// flood fill tests every pixel several times.
#include "common/job_slot.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace maker::runs {

struct Components {
    // The runs of row y are first[row_start[y]] ... first[row_start[y + 1] - 1], each to last[]
    // inclusive, left to right; value[] is the class of the run's pixels (0 or 1).
    std::vector<std::uint32_t> row_start;
    std::vector<std::uint16_t> first, last;
    std::vector<std::uint8_t> value;
    // The component of each run: runs of one class that share a column in neighbouring rows are
    // one component. Numbers are dense, 0 .. count - 1.
    std::vector<std::uint32_t> component;
    std::uint32_t count = 0;
    // Pixels of each component, and whether it reaches the canvas border.
    std::vector<std::uint64_t> size;
    std::vector<std::uint8_t> border;
};

// The components of a byte mask (a pixel is set when its byte is not zero): of its set pixels only
// (`both` false) or of its set and unset pixels. Nothing when the canvas holds more than `most`
// runs (noise), or when the cancel flag is seen set (`stopped` tells which).
std::optional<Components> of_mask(const std::vector<std::uint8_t>& mask, std::size_t width, std::size_t height,
                                  bool both, std::size_t most, const common::CancelFlag& cancel, bool& stopped);

// The components of the pixels of an int16 label canvas that are transparent (negative) or of
// `value`, with the same bound.
std::optional<Components> of_labels(const std::vector<std::int16_t>& labels, std::size_t width, std::size_t height,
                                    std::int16_t value, std::size_t most, const common::CancelFlag& cancel,
                                    bool& stopped);

// The runs a canvas may hold before the joining costs more than the flood fills: a run takes 13
// bytes while the components are found, so at the bound the extra memory stays under two bytes a
// pixel.
inline std::size_t run_bound(std::size_t width, std::size_t height) { return width * height / 8 + 64; }

}  // namespace maker::runs
