// A build of 36 default charms (the letters A-Z and digits 0-9, raised legends, the "om" body,
// the round hole with its chamfers) by the real builder, against the same constructions with
// manifold-3d under node (tests/support/charm_oracle.mjs) in the same run. Prints our time one by
// one and side by side, manifold's, and the ratios.
//
//   charm_build_bench [FONT]   (default Noto Sans Regular)
#include "charm/charm.hpp"
#include "fonts/outlines.hpp"
#include "native_keycap/parallel.hpp"

#include "../tests/support/process.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> font(std::istreambuf_iterator<char>(in), {});
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto glyphs = fonts::outlines(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 14, cancel);
    if (!glyphs || glyphs->size() != 36) {
        std::fprintf(stderr, "cannot outline the text with %s\n", path);
        return 1;
    }
    const common::Json parameters = {{"mode", "noi"}, {"height", 1}, {"bed", 180}, {"gap", 4},
                                     {"baseColor", "#e8784c"}, {"textColor", "#ffffff"}, {"size", 14}};
    charm::Input input;
    if (auto refused = charm::read_parameters(parameters, input.parameters)) {
        std::fprintf(stderr, "%s\n", refused->c_str());
        return 1;
    }
    input.glyphs = *glyphs;

    constexpr int kRuns = 3;
    std::size_t triangles = 0, warnings = 0;
    // The best of a few runs, one by one on this thread or side by side as the command builds.
    auto best_of = [&](const charm::ForEach& for_each) -> double {
        double best = 1e300;
        for (int run = 0; run < kRuns; ++run) {
            auto context = std::make_shared<solid::ExecutionContext>();
            const auto start = Clock::now();
            auto out = charm::build(input, cancel, context, for_each);
            best = std::min(best, seconds_since(start));
            if (!out) {
                std::fprintf(stderr, "charm build failed: %s\n", out.error().c_str());
                return -1;
            }
            triangles = 0;
            for (const keycap::Part& p : out->parts) triangles += p.triangles.size() / 9;
            warnings = out->warnings.size();
        }
        return best;
    };
    const double one_thread = best_of({});
    const double ours = best_of(native_keycap::on_blocking_pool());
    if (one_thread < 0 || ours < 0) return 1;

    common::Json cases = {{"charms", common::Json::array()}, {"repeat", kRuns}};
    for (const keycap::Glyph& g : *glyphs) cases["charms"].push_back({{"glyph", keycap::to_json(g)}, {"parameters", parameters}});
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("charm-bench-" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << cases.dump();
    auto answer = test_support::run_capture(
        {"node", std::string(VARNOK_SOURCE_DIR) + "/tests/support/charm_oracle.mjs", file.string()});
    std::filesystem::remove(file);

    std::printf("36 default charms, one thread: %.4f s (%zu triangles, %zu warnings)\n", one_thread, triangles, warnings);
    std::printf("36 default charms, %zu threads: %.4f s\n", native_keycap::kCharacterThreads, ours);
    if (!answer) {
        std::printf("manifold-3d: did not run\n");
        return 1;
    }
    const double theirs = common::Json::parse(*answer)["seconds"].get<double>();
    std::printf("manifold-3d under node, the same 36 charms: %.4f s\n", theirs);
    std::printf("ratio, ours one thread / manifold-3d: %.3f\n", one_thread / theirs);
    std::printf("ratio, ours %zu threads / manifold-3d: %.3f\n", native_keycap::kCharacterThreads, ours / theirs);
    return 0;
}
