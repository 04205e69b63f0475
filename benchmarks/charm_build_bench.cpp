// A build of 36 default charms (the letters A-Z and digits 0-9, raised legends, the "om" body,
// the round hole with its chamfers) by the real builder, against the same constructions with
// manifold-3d under node (tests/support/charm_oracle.mjs) in the same run. Prints both times and
// their ratio.
//
//   charm_build_bench [FONT]   (default Noto Sans Regular)
#include "charm/charm.hpp"
#include "fonts/outlines.hpp"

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
    double ours = 1e300;
    std::size_t triangles = 0, warnings = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto context = std::make_shared<solid::ExecutionContext>();
        const auto start = Clock::now();
        auto out = charm::build(input, cancel, context);
        ours = std::min(ours, seconds_since(start));
        if (!out) {
            std::fprintf(stderr, "charm build failed: %s\n", out.error().c_str());
            return 1;
        }
        triangles = 0;
        for (const keycap::Part& p : out->parts) triangles += p.triangles.size() / 9;
        warnings = out->warnings.size();
    }

    common::Json cases = {{"charms", common::Json::array()}, {"repeat", kRuns}};
    for (const keycap::Glyph& g : *glyphs) cases["charms"].push_back({{"glyph", keycap::to_json(g)}, {"parameters", parameters}});
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("charm-bench-" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << cases.dump();
    auto answer = test_support::run_capture(
        {"node", std::string(VARNOK_SOURCE_DIR) + "/tests/support/charm_oracle.mjs", file.string()});
    std::filesystem::remove(file);

    std::printf("36 default charms: %.4f s (%zu triangles, %zu warnings)\n", ours, triangles, warnings);
    if (!answer) {
        std::printf("manifold-3d: did not run\n");
        return 1;
    }
    const double theirs = common::Json::parse(*answer)["seconds"].get<double>();
    std::printf("manifold-3d under node, the same 36 charms: %.4f s\n", theirs);
    std::printf("ratio, ours / manifold-3d: %.3f\n", ours / theirs);
    return 0;
}
