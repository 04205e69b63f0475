/*
 * Measures built objects and spreads them over as many print plates as they need. All objects
 * share one cell size, the widest extent in x and in y, so an object's index alone gives its
 * plate, column and row. Each object is then moved from its own bounds to the centre of its cell
 * and down to z = 0. The bounds must therefore be those taken before the move, in the order of the
 * objects.
 */
#include "keycap/output.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace keycap {
namespace {

// The largest of the differences, from 0; a difference that is not a number is passed over.
double widest(const std::vector<Bounds>& bounds, double Bounds::*lo, double Bounds::*hi) {
    double most = 0;
    for (const Bounds& b : bounds) {
        const double d = b.*hi - b.*lo;
        if (d > most) most = d;
    }
    return most;
}

// Cells along one side of a plate. Objects of no size with no gap would fit without end; a
// million cells already stands for "all of them".
std::uint64_t cells(double bed, double gap, double size) {
    // n cells need only n - 1 gaps, hence the added gap. Bed 220, gap 4 and size 20 give 214 / 24,
    // so 8 cells: they take 188 of the free 210, while 9 would take 212.
    const double n = std::floor((bed - kBedMargin + gap) / (gap + size));
    // Also catches NaN from 0 / 0; a result of at least 1 keeps the divisions by per_plate valid.
    if (!(n >= 1)) return 1;
    return n > 1e6 ? 1'000'000 : static_cast<std::uint64_t>(n);
}

}  // namespace

Bounds bounds_of(const std::vector<Part>& parts) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    for (const Part& part : parts)
        for (std::size_t i = 0; i < part.triangles.size(); ++i) {
            const double v = part.triangles[i];
            const std::size_t axis = i % 3;
            if (v < lo[axis]) lo[axis] = v;  // NaN compares false both ways
            if (v > hi[axis]) hi[axis] = v;
        }
    // Without coordinates the minima stay at infinity and the maxima at -infinity; widest then
    // sees -infinity and passes it over.
    return {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
}

fonts::Result<Output> finish(std::vector<Object> objects, const std::vector<Bounds>& bounds,
                             const Parameters& parameters, const common::CancelFlag& cancel,
                             std::vector<std::string> warnings) {
    const double bed = parameters.bed, gap = parameters.gap;
    const double w = widest(bounds, &Bounds::min_x, &Bounds::max_x);
    const double v = widest(bounds, &Bounds::min_y, &Bounds::max_y);
    if (w + kBedMargin > bed || v + kBedMargin > bed) return fonts::fail(kTooLargeForBed);

    const std::uint64_t cols = cells(bed, gap, w), rows = cells(bed, gap, v);
    const std::uint64_t per_plate = cols * rows;
    const std::uint64_t n = objects.size();
    // Rounds up: 130 objects at 64 per plate give 193 / 64 = 3 plates, and so a grid of 2. No
    // objects give 0 plates, and the loop that divides by grid never runs.
    const std::uint64_t plates = (n + per_plate - 1) / per_plate;
    std::uint64_t grid = 0;  // plates per grid row: the smallest g with g * g >= plates
    while (grid * grid < plates) ++grid;
    const double dc = static_cast<double>(cols), dr = static_cast<double>(rows);
    // Centre of the first cell, with the block of cells centred on the bed: 8 cells of 20 with
    // gaps of 4 on a bed of 220 leave 32, so 10 + 16 = 26.
    const double x0 = w / 2 + (bed - (dc * w + (dc - 1) * gap)) / 2;
    const double y0 = v / 2 + (bed - (dr * v + (dr - 1) * gap)) / 2;

    for (std::uint64_t k = 0; k < n && k < bounds.size(); ++k) {
        if (common::is_cancelled(cancel)) return fonts::fail(kCancelled);
        const std::uint64_t p = k / per_plate, m = k % per_plate;
        const std::uint64_t c = m % cols, r = m / cols;
        const std::uint64_t pc = p % grid, pr = p / grid;
        const double tx = static_cast<double>(pc) * bed * kPlatePitch + x0 + static_cast<double>(c) * (gap + w);
        const double ty = bed - static_cast<double>(pr) * bed * kPlatePitch - y0 - static_cast<double>(r) * (gap + v);
        const Bounds& b = bounds[k];
        const double shift[3] = {tx - (b.min_x + b.max_x) / 2, ty - (b.min_y + b.max_y) / 2, -b.min_z};
        Object& object = objects[k];
        object.plate = static_cast<std::uint32_t>(p);
        for (Part& part : object.parts)
            for (std::size_t i = 0; i < part.triangles.size(); ++i)
                part.triangles[i] = static_cast<float>(static_cast<double>(part.triangles[i]) + shift[i % 3]);
    }
    if (common::is_cancelled(cancel)) return fonts::fail(kCancelled);

    Output out;
    out.measurements = {bed, bed, widest(bounds, &Bounds::min_z, &Bounds::max_z)};
    std::size_t count = 0;
    for (const Object& o : objects) count += o.parts.size();
    out.parts.reserve(count);
    // Copied, not moved, because the objects keep their parts too; to_json relies on this same
    // order to spot the repeats.
    for (const Object& o : objects) out.parts.insert(out.parts.end(), o.parts.begin(), o.parts.end());
    out.objects = std::move(objects);
    out.warnings = std::move(warnings);
    return out;
}

}  // namespace keycap
