// The Maker's vectoriser on a 1280 x 1280 photo-like picture at the default settings: the whole
// vectorise (quantising, then tracing every colour's regions) with its two steps, and the peak
// memory of one vectorise. The quantiser, which takes nearly all of it, is set against
// ImageMagick's colour reduction of the same picture run as a program in the same rounds (its
// processor time, one thread, no dithering; alternate rounds put either side first): `-colors`
// alone, and with the quantiser's other steps as ImageMagick has them (the 3 x 3 median of the
// denoise passes before and the 3 x 3 mode filter of the smoothing passes after), beside the
// program's cost of reading and writing the picture alone. The tracing is set against Debian's
// potrace library tracing the same label masks. Prints medians of processor time (this thread's
// for our side, the child's for ImageMagick) and the ratios of the medians.
//
//   maker_vectorize_bench [ROUNDS]   (default 7)
// Without ImageMagick's convert on the machine the comparison with it is skipped and says so.
#include "maker/contours.hpp"
#include "maker/quantize.hpp"
#include "maker/vectorize.hpp"

#ifdef VARNOK_HAVE_POTRACE
#include <potracelib.h>
#endif

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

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

// The thread's own processor time: on a shared machine the wall clock also counts the time the
// thread waits for a core.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median_ms(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = thread_ms();
        work();
        times.push_back(thread_ms() - t0);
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The processor time (user and system) of one run of the program, in ms; negative when it failed.
double child_ms(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto ms = [](const struct timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// ImageMagick's convert (version 6), or its version 7 program; empty when neither is installed.
std::vector<std::string> image_magick() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string magick = std::string(dir) + "/magick", convert = std::string(dir) + "/convert";
        if (access(magick.c_str(), X_OK) == 0) return {magick};
        if (access(convert.c_str(), X_OK) == 0 && child_ms({convert, "-version"}) >= 0) return {convert};
    }
    return {};
}

void write_ppm(const std::filesystem::path& file, const maker::vectorize::Picture& p) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) out.write(reinterpret_cast<const char*>(&p.rgba[i]), 3);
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
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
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
    auto quantise_once = [&] {
        auto q = maker::quantize::quantize(in.picture.rgba, kSide, kSide, s.k, s.denoise, s.smooth, s.min_area, nullptr);
        sink += static_cast<double>(q->palette.size());
    };
    auto vectorise_once = [&] {
        auto r = maker::vectorize::vectorize(in, nullptr);
        sink += static_cast<double>(r->palette.size());
    };
    const double tracing = median_ms(rounds, [&] {
        for (const auto& m : masks) sink += static_cast<double>(maker::contours::polygons(m, kSide, kSide, s.eps, s.tension, nullptr)->size());
    });
    const double edges_only = median_ms(rounds, [&] {
        for (const auto& m : masks) sink += static_cast<double>(maker::contours::trace(m, kSide, kSide, nullptr)->size());
    });

    // The vectoriser and its quantiser against ImageMagick, round by round.
    std::vector<double> wholes, ours, colors, same_steps, read_write;
    const std::vector<std::string> magick = image_magick();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("maker-vectorize-bench-" + std::to_string(getpid()));
    if (!magick.empty()) {
        std::filesystem::create_directories(dir);
        const std::string ppm = (dir / "picture.ppm").string();
        write_ppm(ppm, in.picture);
        auto args = [&](std::vector<std::string> steps) {
            std::vector<std::string> a = magick;
            a.insert(a.end(), {"-limit", "thread", "1", ppm});
            a.insert(a.end(), steps.begin(), steps.end());
            a.push_back("ppm:-");
            return a;
        };
        const std::string k = std::to_string(s.k);
        std::vector<std::string> steps;
        for (std::uint64_t i = 0; i < s.denoise; ++i) steps.insert(steps.end(), {"-statistic", "Median", "3x3"});
        steps.insert(steps.end(), {"-quantize", "Lab", "+dither", "-colors", k});
        for (std::uint64_t i = 0; i < s.smooth; ++i) steps.insert(steps.end(), {"-statistic", "Mode", "3x3"});
        const auto colors_argv = args({"+dither", "-colors", k}), steps_argv = args(steps), plain_argv = args({});
        for (int round = 0; round < rounds; ++round) {
            auto our_run = [&] {
                double t0 = thread_ms();
                quantise_once();
                ours.push_back(thread_ms() - t0);
                t0 = thread_ms();
                vectorise_once();
                wholes.push_back(thread_ms() - t0);
            };
            if (round % 2 == 0) our_run();
            colors.push_back(child_ms(colors_argv));
            same_steps.push_back(child_ms(steps_argv));
            read_write.push_back(child_ms(plain_argv));
            if (round % 2 == 1) our_run();
            if (colors.back() < 0 || same_steps.back() < 0 || read_write.back() < 0) {
                std::fprintf(stderr, "ImageMagick failed on the picture\n");
                std::filesystem::remove_all(dir);
                return 1;
            }
        }
        std::filesystem::remove_all(dir);
    }

    const double whole = magick.empty() ? median_ms(rounds, vectorise_once) : median(wholes);
    std::printf("picture: %u x %u, %zu colours, %zu regions, %zu outline points\n", kSide, kSide, first->palette.size(),
                regions, points);
    std::printf("processor time, median of %d rounds:\n", rounds);
    std::printf("vectorize (whole):            %9.1f ms\n", whole);
    std::printf("  tracing (polygons, %zu masks): %7.1f ms\n", masks.size(), tracing);
    std::printf("    of it edge tracing only:  %9.1f ms\n", edges_only);
    std::printf("peak resident memory during a vectorise: %ld KiB (%ld KiB above the %ld KiB before it)\n", peak,
                peak - before, before);
    if (magick.empty()) {
        std::printf("quantize:                     %9.1f ms\n", median_ms(rounds, quantise_once));
        std::printf("ImageMagick (convert or magick) is not installed: the quantiser is not compared with it "
                    "(apt-get install imagemagick)\n");
    } else {
        const double q = median(ours), c = median(colors), st = median(same_steps);
        std::printf("  quantize:                   %9.1f ms (%.0f %% of the whole)\n", q, 100 * q / whole);
        std::printf("ImageMagick %s, one thread, same picture as PPM:\n", magick.front().c_str());
        std::printf("  +dither -colors %llu:         %9.1f ms\n", static_cast<unsigned long long>(s.k), c);
        std::printf("  with median and mode filters: %8.1f ms\n", st);
        std::printf("  reading and writing alone:  %9.1f ms\n", median(read_write));
        std::printf("quantize / ImageMagick -colors:              %6.2f\n", q / c);
        std::printf("quantize / ImageMagick with the same steps:  %6.2f\n", q / st);
    }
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
    if (!magick.empty())
        std::printf("whole vectorise / (ImageMagick with the same steps + potrace): %.2f\n",
                    whole / (median(same_steps) + potrace));
#else
    std::printf("potrace library not found at build time: no comparison\n");
#endif
    return sink > 0 ? 0 : 1;
}
