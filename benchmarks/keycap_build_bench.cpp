// A build of 36 keycaps with legends (raised and inlaid) by the real builder, against OpenSCAD
// rendering one equivalent keycap (a box with an extruded letter unioned on top, exported to
// STL) in the same run. Prints the times and their ratio.
//
//   keycap_build_bench [FONT]   (default Noto Sans Regular)
#include "fonts/outlines.hpp"
#include "keycap/build.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs the program with its output thrown away; true on exit status 0.
bool run_quietly(std::vector<std::string> argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // These pointers borrow the strings of argv, which was taken by value so that data() is
    // writable; they stay valid until the function returns. The null added after them ends the
    // list, as the spawn call requires.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // The "p" variant looks a bare name such as "openscad" up in PATH. It returns an error number
    // instead of a process id, so the return below tests rc first: after a failed spawn there is
    // no child to wait for.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Best of `runs`: the least disturbed measurement of the same work.
template <typename F>
double best_of(int runs, F work) {
    // Larger than any real time, so the first successful run replaces it. One failed run ends the
    // whole measurement with -1, which no elapsed time can equal.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        if (!work()) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> font(std::istreambuf_iterator<char>(in), {});
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto glyphs = fonts::outlines(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 12, cancel);
    // 26 letters and 10 digits make 36; the printed labels state that number, so a font yielding
    // another count is refused.
    if (!glyphs || glyphs->size() != 36) {
        std::fprintf(stderr, "cannot outline the text with %s\n", path);
        return 1;
    }

    std::size_t triangles = 0;
    auto build = [&](const char* mode) {
        // The returned closure outlives this call's parameter, so mode is copied; glyphs, cancel
        // and triangles belong to main and can be held by reference.
        return [&, mode] {
            // The build consumes its input, so each run copies the glyphs afresh, and that copy is
            // part of the measured time.
            keycap::Input input{{mode, 1, 180, 4, "#e8784c", "#ffffff"}, *glyphs};
            auto out = keycap::build(std::move(input), cancel);
            if (!out) return false;
            // Starting again from zero leaves the count of the last run, not a sum over 20. Each
            // triangle takes nine numbers, three corners of three coordinates: 108 numbers are 12
            // triangles.
            triangles = 0;
            for (const keycap::Part& p : out->parts) triangles += p.triangles.size() / 9;
            return true;
        };
    };
    const double raised = best_of(20, build("noi"));
    // Saved here because the inlaid runs overwrite the shared count.
    const std::size_t raised_triangles = triangles;
    const double inlaid = best_of(20, build("kham"));
    const std::size_t inlaid_triangles = triangles;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("keycap-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so the whole script is on disk before OpenSCAD reads
        // it.
        std::ofstream scad(dir / "key.scad");
        scad << "union() {\n"
                "  translate([-10.6, -10.6, 0]) cube([21.2, 21.2, 6]);\n"
                "  translate([0, 0, 6]) linear_extrude(height = 1)\n"
                "    text(\"A\", size = 12, font = \"Noto Sans\", halign = \"center\", valign = \"center\");\n"
                "}\n";
    }
    // Each run includes starting the program and writing the STL, not just the geometry.
    const double openscad = best_of(3, [&] {
        return run_quietly({"openscad", "-o", (dir / "key.stl").string(), (dir / "key.scad").string()});
    });
    std::filesystem::remove_all(dir);

    std::printf("36 raised keycaps: %.4f s (%zu triangles)\n", raised, raised_triangles);
    std::printf("36 inlaid keycaps: %.4f s (%zu triangles)\n", inlaid, inlaid_triangles);
    // Leaving here keeps the -1 out of the ratios below.
    if (openscad < 0) {
        std::printf("OpenSCAD: did not run\n");
        return 1;
    }
    std::printf("OpenSCAD, one keycap to STL: %.4f s\n", openscad);
    // All 36 keycaps are set against a single one: 0.5 would mean the whole set took half the time
    // of one OpenSCAD render.
    std::printf("ratio, 36 raised keycaps / one OpenSCAD keycap: %.3f\n", raised / openscad);
    std::printf("ratio, 36 inlaid keycaps / one OpenSCAD keycap: %.3f\n", inlaid / openscad);
    return 0;
}
