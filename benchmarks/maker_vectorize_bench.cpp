// The Maker's vectoriser on a 1280 x 1280 photo-like picture at the default settings, and its
// tracing step against Debian's potrace library tracing the same label masks in the same run.
// Prints the medians, the ratio of the tracing step to potrace, and the peak memory of a
// vectorise.
#include "maker/contours.hpp"
#include "maker/quantize.hpp"
#include "maker/vectorize.hpp"

#ifdef VARNOK_HAVE_POTRACE
#include <potracelib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kSide = 1280;

// Soft colour waves like a blurred photograph, a few hard-edged shapes and sensor-like noise.
maker::vectorize::Input photo_like() {
    maker::vectorize::Input in;
    in.picture = {kSide, kSide, std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4)};
    std::mt19937 random(1280);
    std::normal_distribution<double> noise(0, 6);
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const double u = x / 1280.0, v = y / 1280.0;
            double r = 128 + 70 * std::sin(5.1 * u + 2.3 * v) + 30 * std::sin(17 * u * v + 1);
            double g = 120 + 60 * std::sin(3.7 * v - 1.9 * u + 0.5) + 25 * std::cos(11 * u);
            double b = 110 + 80 * std::cos(4.3 * u * u + 6.1 * v);
            const double dx = u - 0.35, dy = v - 0.6;
            if (dx * dx + dy * dy < 0.04) r = 235, g = 210, b = 60;
            if (u > 0.7 && v < 0.25) r = 25, g = 30, b = 40;
            if (std::abs(u - v) < 0.01) r = g = b = 245;
            std::uint8_t* p = &in.picture.rgba[(std::size_t{y} * kSide + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double value = (c == 0 ? r : c == 1 ? g : b) + noise(random);
                p[c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
            p[3] = 255;
        }
    return in;
}

double median_ms(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

#ifdef VARNOK_HAVE_POTRACE
struct Bitmap {
    std::vector<potrace_word> words;
    potrace_bitmap_t bitmap{};
};

Bitmap bitmap_of(const maker::contours::Mask& mask) {
    constexpr int kBits = 8 * sizeof(potrace_word);
    Bitmap b;
    const int dy = (static_cast<int>(kSide) + kBits - 1) / kBits;
    b.words.assign(static_cast<std::size_t>(dy) * kSide, 0);
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
            if (mask[std::size_t{y} * kSide + x])
                b.words[std::size_t{y} * dy + x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
    b.bitmap.w = static_cast<int>(kSide);
    b.bitmap.h = static_cast<int>(kSide);
    b.bitmap.dy = dy;
    b.bitmap.map = b.words.data();
    return b;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const maker::vectorize::Input in = photo_like();
    const auto& s = in.settings;

    // Peak memory of one vectorise: the resident high-water mark is reset just before it.
    const long before = status_kb("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    auto first = maker::vectorize::vectorize(in, nullptr);
    const long peak = status_kb("VmHWM:");
    if (!first) {
        std::fprintf(stderr, "vectorize failed: %s\n", first.error().c_str());
        return 1;
    }
    std::size_t regions = 0, points = 0;
    for (const auto& list : first->regions)
        for (const auto& r : list) {
            ++regions;
            points += r.outer.size();
            for (const auto& h : r.holes) points += h.size();
        }
    std::vector<maker::contours::Mask> masks;
    for (std::size_t c = 0; c < first->palette.size(); ++c) {
        maker::contours::Mask m(first->labels.size());
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = first->labels[i] == static_cast<std::int16_t>(c);
        masks.push_back(std::move(m));
    }

    double sink = 0;
    const double whole = median_ms(rounds, [&] {
        auto r = maker::vectorize::vectorize(in, nullptr);
        sink += static_cast<double>(r->palette.size());
    });
    const double quantise = median_ms(rounds, [&] {
        auto q = maker::quantize::quantize(in.picture.rgba, kSide, kSide, s.k, s.denoise, s.smooth, s.min_area, nullptr);
        sink += static_cast<double>(q->palette.size());
    });
    const double tracing = median_ms(rounds, [&] {
        for (const auto& m : masks) sink += static_cast<double>(maker::contours::polygons(m, kSide, kSide, s.eps, s.tension, nullptr)->size());
    });
    const double edges_only = median_ms(rounds, [&] {
        for (const auto& m : masks) sink += static_cast<double>(maker::contours::trace(m, kSide, kSide, nullptr)->size());
    });

    std::printf("picture: %u x %u, %zu colours, %zu regions, %zu outline points\n", kSide, kSide, first->palette.size(),
                regions, points);
    std::printf("vectorize (whole):            %9.1f ms (median of %d)\n", whole, rounds);
    std::printf("  quantize:                   %9.1f ms\n", quantise);
    std::printf("  tracing (polygons, %zu masks): %7.1f ms\n", masks.size(), tracing);
    std::printf("    of it edge tracing only:  %9.1f ms\n", edges_only);
    std::printf("peak resident memory during a vectorise: %ld KiB (%ld KiB above the %ld KiB before it)\n", peak,
                peak - before, before);
#ifdef VARNOK_HAVE_POTRACE
    std::vector<Bitmap> bitmaps;
    for (const auto& m : masks) bitmaps.push_back(bitmap_of(m));
    potrace_param_t* param = potrace_param_default();
    const double potrace = median_ms(rounds, [&] {
        for (auto& b : bitmaps) {
            potrace_state_t* st = potrace_trace(param, &b.bitmap);
            if (!st || st->status != POTRACE_STATUS_OK) std::abort();
            for (potrace_path_t* p = st->plist; p; p = p->next) sink += 1;
            potrace_state_free(st);
        }
    });
    potrace_param_free(param);
    std::printf("potrace, same masks, defaults: %8.1f ms\n", potrace);
    std::printf("tracing / potrace:            %9.2f\n", tracing / potrace);
#else
    std::printf("potrace library not found at build time: no comparison\n");
#endif
    return sink > 0 ? 0 : 1;
}
