// Mask builders on the largest working canvas: a lattice of plug holes (one disc per hole), the
// grow and shrink of the hollowed hole layer, a hexagon outline and the clean-up passes; every
// mask step of a lego base at the extremes of the catalog; and the offset, fill and clean of that
// base against the rules written out pixel by pixel, in the same run. The keychain ring's closing
// on a 1280 px picture's padded canvas, read around the ring only, beside the whole canvas closed.
#include "maker/edit.hpp"
#include "maker/masks.hpp"

#include "../tests/support/maker_mask_reference.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace mm = maker::masks;
using Mask = maker::contours::Mask;

constexpr std::uint32_t kSide = 2816;

// Holes on an 8-pixel pitch with a radius of 2.4 pixels: about 124,000 holes.
Mask lattice() {
    Mask m(std::size_t{kSide} * kSide, 0);
    for (double y = 4; y < kSide; y += 8)
        for (double x = 4; x < kSide; x += 8) (void)mm::add_disc(m, kSide, kSide, x, y, 2.4, nullptr);
    return m;
}

void BM_HoleLattice(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lattice());
}
BENCHMARK(BM_HoleLattice)->Unit(benchmark::kMillisecond);

void BM_HexagonOutline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mm::regular_polygon(kSide, kSide, kSide, kSide, 6, 120, 0, nullptr));
}
BENCHMARK(BM_HexagonOutline)->Unit(benchmark::kMillisecond);

void BM_OffsetGrowAndShrink(benchmark::State& state) {
    const Mask holes = lattice();
    for (auto _ : state) {
        auto tubes = maker::edit::offset(holes, kSide, kSide, nullptr, 1.5);
        auto core = maker::edit::offset(holes, kSide, kSide, nullptr, -1.5);
        benchmark::DoNotOptimize(tubes);
        benchmark::DoNotOptimize(core);
    }
}
BENCHMARK(BM_OffsetGrowAndShrink)->Unit(benchmark::kMillisecond);

void BM_FillAndClean(benchmark::State& state) {
    const Mask holes = lattice();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mm::fill(holes, kSide, kSide, nullptr));
        benchmark::DoNotOptimize(mm::clean(holes, kSide, kSide, 30, nullptr));
    }
}
BENCHMARK(BM_FillAndClean)->Unit(benchmark::kMillisecond);

// A lego base at the extremes the catalog allows on the largest working canvas: a 1,280-pixel
// picture at 77 mm, the largest size whose padding (offset 8, weld 5, tab length 30 + 2 and 1.5
// mm) still reaches the cap of 60 % a side, so the canvas is 2,816 pixels; holes of 1 mm on the
// smallest pitch of 4 mm, every hole cut; the hole layer hollowed with 0.4 mm walls; the rim
// groove at its largest radius of 3 mm, 16 slices. (The cross slots and tabs, rectangles a few
// pixels across, are left out.)
constexpr double kPx = 77.0 / 1280;
constexpr std::uint32_t kMargin = 768;

std::vector<std::int16_t> lego_picture() {
    // A round subject of colour 1 on a picture of background colour 0, no colour around it.
    std::vector<std::int16_t> labels(std::size_t{kSide} * kSide, -1);
    for (std::uint32_t y = kMargin; y < kMargin + 1280; ++y)
        for (std::uint32_t x = kMargin; x < kMargin + 1280; ++x) {
            const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
            labels[std::size_t{y} * kSide + x] = dx * dx + dy * dy <= 610.0 * 610.0 ? 1 : 0;
        }
    return labels;
}

struct LegoMasks {
    Mask base, holes, cut, hollow;
    Mask slice;
    std::size_t slice_count = 0;
    std::size_t hole_count = 0;
    // With `reuse`, every step writes into these, the base and the slices above, kept from the last
    // run.
    bool reuse = false;
    Mask outside, subject, filled, cleaned, grown, welded, tubes, core, rim_core;
};

// A step's result: a new mask moved into `into`, or written there directly when the masks keep
// their buffers.
template <typename Fresh, typename Into>
const Mask* step(LegoMasks& out, Mask& into, const Fresh& fresh, const Into& write) {
    if (out.reuse) return write(into) ? &into : nullptr;
    auto r = fresh();
    if (!r) return nullptr;
    into = std::move(*r);
    return &into;
}

const Mask* offset(LegoMasks& out, const Mask& mask, double distance, Mask& into) {
    return step(
        out, into, [&] { return maker::edit::offset(mask, kSide, kSide, nullptr, distance); },
        [&](Mask& m) { return bool(maker::edit::offset_into(mask, kSide, kSide, nullptr, distance, m)); });
}

bool lego_masks(const std::vector<std::int16_t>& labels, LegoMasks& out) {
    const std::size_t n = std::size_t{kSide} * kSide;
    // Body outline: the subject, its holes filled, specks cleaned, grown by the offset and welded.
    const Mask* outside = step(
        out, out.outside, [&] { return mm::outside(labels, kSide, kSide, 0, nullptr); },
        [&](Mask& m) { return bool(mm::outside_into(labels, kSide, kSide, 0, nullptr, m)); });
    if (!outside) return false;
    if (!out.reuse) out.subject = Mask();
    out.subject.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.subject[i] = labels[i] >= 0 && !(*outside)[i];
    const Mask* filled = step(
        out, out.filled, [&] { return mm::fill(out.subject, kSide, kSide, nullptr); },
        [&](Mask& m) { return bool(mm::fill_into(out.subject, kSide, kSide, nullptr, m)); });
    if (!filled) return false;
    const double a_min = std::max((0.2 / kPx) * (0.2 / kPx) * 0.6, 3.0);
    const Mask* cleaned = step(
        out, out.cleaned, [&] { return mm::clean(*filled, kSide, kSide, a_min, nullptr); },
        [&](Mask& m) { return bool(mm::clean_into(*filled, kSide, kSide, a_min, nullptr, m)); });
    if (!cleaned) return false;
    const Mask* grown = offset(out, *cleaned, 8 / kPx, out.grown);
    if (!grown) return false;
    const Mask* base = step(
        out, out.base, [&] { return mm::close(*grown, kSide, kSide, 5 / kPx, nullptr); },
        [&](Mask& m) { return bool(mm::close_into(*grown, kSide, kSide, 5 / kPx, nullptr, m, out.welded)); });
    if (!base) return false;
    // The lattice: every hole whose centre lies on the base, one disc each, restricted to the base.
    double sx = 0, sy = 0, count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (out.base[i]) sx += static_cast<double>(i % kSide), sy += static_cast<double>(i / kSide), ++count;
    const double cx = sx / count, cy = sy / count, pitch = 4 / kPx, rh = 0.5 / kPx;
    const int steps = static_cast<int>(std::ceil(kSide / pitch)) + 2;
    out.holes.assign(n, 0);
    out.hole_count = 0;
    for (int j = -steps; j <= steps; ++j)
        for (int i = -steps; i <= steps; ++i) {
            const double x = cx + i * pitch, y = cy + j * pitch;
            const auto px = static_cast<std::int64_t>(std::lround(x)), py = static_cast<std::int64_t>(std::lround(y));
            if (px < 0 || py < 0 || px >= kSide || py >= kSide || !out.base[std::size_t(py) * kSide + std::size_t(px)])
                continue;
            if (!mm::add_disc(out.holes, kSide, kSide, x, y, rh, nullptr)) return false;
            ++out.hole_count;
        }
    for (std::size_t i = 0; i < n; ++i) out.holes[i] = out.holes[i] && out.base[i];
    out.cut = out.holes;
    // Hollow: tubes around the holes and an outer wall.
    const double wall = 0.4 / kPx;
    const Mask* tubes = offset(out, out.holes, wall, out.tubes);
    const Mask* core = offset(out, out.base, -wall, out.core);
    if (!tubes || !core) return false;
    out.hollow.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out.hollow[i] = out.base[i] && !out.cut[i] && ((*tubes)[i] || !(*core)[i]);
    // The groove's slices, each the base inset by the circle's profile, as the base builder makes
    // them: insets with the same whole part of their square give the same mask and are made once,
    // the first whole and each next one only in the band around the rim that the insets change.
    // The builder traces each slice before it makes the next, so one buffer holds them in turn.
    const double r = 3, slices = 16;
    if (!offset(out, out.base, -(r / kPx + 2), out.rim_core)) return false;
    const auto band = maker::contours::band_around(out.rim_core, kSide, kSide);
    std::vector<double> keys;
    for (int k = 0; k < 16; ++k) {
        const double mid = -r + 2 * r * (k + 0.5) / slices;
        const double inset = std::sqrt(r * r - mid * mid) / kPx;
        const double key = std::floor(inset * inset);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        if (keys.empty() ? !offset(out, out.base, -inset, out.slice)
                         : !maker::edit::offset_within(out.base, kSide, kSide, nullptr, -inset, band, out.slice))
            return false;
        keys.push_back(key);
    }
    out.slice_count = keys.size();
    return true;
}

void BM_LegoBaseMasks(benchmark::State& state) {
    const auto labels = lego_picture();
    LegoMasks masks;
    for (auto _ : state) {
        if (!lego_masks(labels, masks)) state.SkipWithError("a mask step failed");
        benchmark::DoNotOptimize(masks);
    }
    state.counters["holes"] = static_cast<double>(masks.hole_count);
    state.counters["insets"] = static_cast<double>(masks.slice_count);
}
BENCHMARK(BM_LegoBaseMasks)->Unit(benchmark::kMillisecond);

// The same with every step written into buffers kept from the last run, as a caller holding its
// masks gets them: the difference is the first touch of fresh memory.
void BM_LegoBaseMasksReusingBuffers(benchmark::State& state) {
    const auto labels = lego_picture();
    LegoMasks masks;
    masks.reuse = true;
    for (auto _ : state) {
        if (!lego_masks(labels, masks)) state.SkipWithError("a mask step failed");
        benchmark::DoNotOptimize(masks);
    }
    state.counters["holes"] = static_cast<double>(masks.hole_count);
    state.counters["insets"] = static_cast<double>(masks.slice_count);
}
BENCHMARK(BM_LegoBaseMasksReusingBuffers)->Unit(benchmark::kMillisecond);

// Single steps on the lego base, each beside the rule written out pixel by pixel.
const Mask& lego_base() {
    static const Mask base = [] {
        LegoMasks masks;
        (void)lego_masks(lego_picture(), masks);
        return masks.base;
    }();
    return base;
}

void BM_LegoBaseShrink(benchmark::State& state) {
    (void)lego_base();  // built once, outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(maker::edit::offset(lego_base(), kSide, kSide, nullptr, -25));
}
BENCHMARK(BM_LegoBaseShrink)->Unit(benchmark::kMillisecond);

void BM_LegoBaseShrinkByTheRule(benchmark::State& state) {
    (void)lego_base();  // built once, outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(mask_reference::offset(lego_base(), kSide, kSide, -25));
}
BENCHMARK(BM_LegoBaseShrinkByTheRule)->Unit(benchmark::kMillisecond);

void BM_LegoBaseFillAndClean(benchmark::State& state) {
    (void)lego_base();  // built once, outside the timing
    for (auto _ : state) {
        benchmark::DoNotOptimize(mm::fill(lego_base(), kSide, kSide, nullptr));
        benchmark::DoNotOptimize(mm::clean(lego_base(), kSide, kSide, 30, nullptr));
    }
}
BENCHMARK(BM_LegoBaseFillAndClean)->Unit(benchmark::kMillisecond);

void BM_LegoBaseFillAndCleanByTheRule(benchmark::State& state) {
    (void)lego_base();  // built once, outside the timing
    for (auto _ : state) {
        benchmark::DoNotOptimize(mask_reference::fill(lego_base(), kSide, kSide));
        benchmark::DoNotOptimize(mask_reference::clean(lego_base(), kSide, kSide, 30));
    }
}
BENCHMARK(BM_LegoBaseFillAndCleanByTheRule)->Unit(benchmark::kMillisecond);

}  // namespace

// A 1280 px picture's body on its padded canvas joined to a ring of 128 px radius; the ring reads
// the closing within 2.6 radii of the ring's centre.
constexpr std::uint32_t kKeychainSide = 2036;
constexpr double kRingX = 1018, kRingY = 300, kRingR = 128, kClosing = 0.38 * kRingR;

Mask ring_joined() {
    Mask m(std::size_t{kKeychainSide} * kKeychainSide, 0);
    (void)mm::add_disc(m, kKeychainSide, kKeychainSide, 1018, 1018, 640, nullptr);
    (void)mm::add_disc(m, kKeychainSide, kKeychainSide, kRingX, kRingY, kRingR, nullptr);
    return m;
}

void BM_RingClosingWholeCanvas(benchmark::State& state) {
    const Mask joined = ring_joined();
    for (auto _ : state) benchmark::DoNotOptimize(mm::close(joined, kKeychainSide, kKeychainSide, kClosing, nullptr));
}
BENCHMARK(BM_RingClosingWholeCanvas)->Unit(benchmark::kMillisecond);

void BM_RingClosingAroundTheRing(benchmark::State& state) {
    const Mask joined = ring_joined();
    const double reach = 2.6 * kRingR + 2;
    const mm::Box box{static_cast<std::size_t>(kRingX - reach), static_cast<std::size_t>(kRingX + reach),
                      static_cast<std::size_t>(std::max(kRingY - reach, 0.0)), static_cast<std::size_t>(kRingY + reach)};
    for (auto _ : state)
        benchmark::DoNotOptimize(mm::close_in_box(joined, kKeychainSide, kKeychainSide, kClosing, box, nullptr));
}
BENCHMARK(BM_RingClosingAroundTheRing)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
