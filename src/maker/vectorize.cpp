/*
 * Turns a picture into a snapshot and reads finished snapshots back. Quantising gives each pixel a
 * label, then the pixels of one palette colour at a time become a mask that is traced into
 * regions. A label, its palette entry and its list of regions share one index, and the preview
 * relies on the first two agreeing. Cancellation and failures end the work with an error, never a
 * partial snapshot.
 */
#include "maker/vectorize.hpp"

#include "maker/cancel.hpp"

namespace maker::vectorize {
namespace {

std::size_t ring_bytes(const contours::Ring& ring) { return ring.capacity() * sizeof(contours::Point); }

// A snapshot is kept after the work and measured by capacity, so spare room left by the tracer
// would count against it.
void shrink(contours::Region& region) {
    region.outer.shrink_to_fit();
    for (contours::Ring& hole : region.holes) hole.shrink_to_fit();
    region.holes.shrink_to_fit();
}

}  // namespace

Result<Snapshot> vectorize(const Input& input, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    const Settings& s = input.settings;
    const Picture& picture = input.picture;
    auto quantized = quantize::quantize(picture.rgba, picture.width, picture.height, s.k, s.denoise, s.smooth,
                                        s.min_area, cancel);
    if (!quantized) return fail(quantized.error());
    Snapshot snapshot;
    snapshot.regions.reserve(quantized->palette.size());
    const std::size_t count = quantized->labels.size();
    contours::Mask mask(count);
    std::vector<std::uint8_t> work;  // the tracer's, shared by the colours
    for (std::size_t c = 0; c < quantized->palette.size(); ++c) {
        if (cancelled(cancel)) return fail(kCancelled);
        const auto label = static_cast<std::int16_t>(c);
        // The whole mask is rewritten for each colour, so nothing needs clearing between rounds.
        // Pixels labelled -1 match no colour and stay out of every mask.
        for (std::size_t i = 0; i < count; ++i) mask[i] = quantized->labels[i] == label;
        auto regions = contours::polygons(mask, picture.width, picture.height, s.eps, s.tension, cancel, work);
        if (!regions) return fail(regions.error());
        for (contours::Region& r : *regions) shrink(r);
        regions->shrink_to_fit();
        // Added even when the list is empty, which keeps the regions in step with the palette.
        snapshot.regions.push_back(std::move(*regions));
    }
    // Moved only now, because the loop above reads both the labels and the palette size.
    snapshot.labels = std::move(quantized->labels);
    snapshot.palette = std::move(quantized->palette);
    snapshot.width = picture.width;
    snapshot.height = picture.height;
    snapshot.background = quantized->background;
    snapshot.transparent = quantized->transparent;
    return snapshot;
}

Result<std::vector<std::uint8_t>> Snapshot::preview(const Snapshot& snapshot, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    const std::uint32_t w = snapshot.width, h = snapshot.height;
    // The product is taken in size_t, and the label count must match it exactly before any pixel
    // is written.
    if (w < 8 || w > 1280 || h < 8 || h > 1280 || snapshot.labels.size() != std::size_t{w} * h)
        return fail(kInvalidSnapshot);
    // Zero-filled, so the pixels skipped below stay fully transparent.
    std::vector<std::uint8_t> out(snapshot.labels.size() * 4, 0);
    for (std::size_t i = 0; i < snapshot.labels.size(); ++i) {
        if (i % 4096 == 0 && cancelled(cancel)) return fail(kCancelled);
        const std::int16_t l = snapshot.labels[i];
        if (l == -1) continue;
        // A negative label other than -1, or one past the palette, rejects the whole snapshot.
        if (l < 0 || static_cast<std::size_t>(l) >= snapshot.palette.size()) return fail(kInvalidSnapshot);
        const quantize::Color& c = snapshot.palette[static_cast<std::size_t>(l)];
        out[i * 4] = c.r;
        out[i * 4 + 1] = c.g;
        out[i * 4 + 2] = c.b;
        out[i * 4 + 3] = 255;
    }
    return out;
}

std::size_t Snapshot::retained_bytes(const Snapshot& snapshot) {
    std::size_t bytes = sizeof(Snapshot);
    bytes += snapshot.labels.capacity() * sizeof(std::int16_t);
    bytes += snapshot.palette.capacity() * sizeof(quantize::Color);
    for (const quantize::Color& c : snapshot.palette) bytes += c.hex.capacity();
    bytes += snapshot.regions.capacity() * sizeof(std::vector<contours::Region>);
    for (const auto& list : snapshot.regions) {
        // The size of a Region already includes its vector headers, so only the heap arrays behind
        // them are added below.
        bytes += list.capacity() * sizeof(contours::Region);
        for (const contours::Region& r : list) {
            bytes += ring_bytes(r.outer);
            bytes += r.holes.capacity() * sizeof(contours::Ring);
            for (const contours::Ring& hole : r.holes) bytes += ring_bytes(hole);
        }
    }
    return bytes;
}

}  // namespace maker::vectorize
