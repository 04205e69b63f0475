// 200 keycaps (200 distinct letters and digits of Vietnamese text, the pack font "BeVietnamProBold")
// through `varnok-invoke build_local_character_product`, one process per call as the tool runs,
// with its peak memory, against what that call has to do at least, measured in the same rounds:
// starting the same program (its answer to a call that does nothing, "plugin:app|version") plus
// the same build in this process as the command makes it (outlines, then the keycaps and their
// JSON text side by side on the blocking pool) on the font read beforehand. Each round runs the
// three once, in turn; prints their medians (wall and processor time) and the ratio of the call to
// the two references added. The same in-process build one by one is timed in the same rounds too,
// to show what the pool gains.
//
//   character_invoke_bench [ROUNDS]   (default 7)
#include "fonts/outlines.hpp"
#include "fonts/pack.hpp"
#include "keycap/build.hpp"
#include "keycap/output.hpp"
#include "native_keycap/parallel.hpp"
#include "resources/loader.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Two hundred characters, each once: every keycap is built.
const std::string kText =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    "ẠạẢảẤấẦầẨẩẪẫẬậẮắẰằẲẳẴẵẶặẸẹẺẻẼẽẾếỀềỂểỄễỆệỈỉỊịỌọỎỏỐốỒồỔổỖỗỘộỚớỜờỞởỠỡỢợỤụỦủỨứỪừỬửỮữỰựỲỳỴỵỶỷỸỹ"
    "ÀÁÂÃÈÉÊÌÍÒÓÔÕÙÚÝĂĐĨŨƠƯàáâãèéêìíòóôõùúýăđĩũơưÄÖÜä";
constexpr double kSize = 8;

struct Run {
    double seconds = -1;      // wall time; negative when the program failed
    double cpu_seconds = 0;   // user and system time of the child, less sensitive to a busy machine
    long peak_kib = 0;        // the child's largest resident set
};

// Runs the program once with its output thrown away.
Run run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    auto seconds = [](const struct timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The times of one kind of run over the rounds.
struct Times {
    std::vector<double> wall, cpu;
    long peak_kib = 0;
    void add(const Run& r) {
        wall.push_back(r.seconds);
        cpu.push_back(r.cpu_seconds);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string invoke = std::string(VARNOK_BINARY_DIR) + "/varnok-invoke";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("character-invoke-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "data");
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    {
        std::ofstream request(dir / "request.json");
        request << "{\"connection\":{\"url\":\"\",\"token\":\"\"},\"product\":\"keycap\",\"request\":{\"text\":"
                << "\"" << kText << "\""  // letters and digits: nothing to escape
                << ",\"font\":\"BeVietnamProBold\",\"size\":8,\"mode\":\"noi\",\"height\":0.8,\"bed\":256,\"gap\":3,"
                   "\"baseColor\":\"#e8784c\",\"textColor\":\"#fff5e7\"},"
                   "\"jobId\":\"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\"}";
    }
    const std::vector<std::string> call_argv{invoke, "build_local_character_product", "@" + (dir / "request.json").string()};
    const std::vector<std::string> start_argv{invoke, "plugin:app|version"};
    // The peaks come from a run of each before this process holds the pack and the keycaps: a
    // child started with posix_spawn shares this process's memory until it executes the program,
    // and the kernel counts this process's resident set into the child's peak.
    const Run call_peak = run(call_argv), start_peak = run(start_argv);
    if (call_peak.seconds < 0 || start_peak.seconds < 0) {
        std::filesystem::remove_all(dir);
        std::fprintf(stderr, "varnok-invoke failed\n");
        return 1;
    }

    // The same build in this process, on the font taken from the pack before the clock starts.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto pack = resources::load({"", std::string(VARNOK_BINARY_DIR) + "/resources"}, {"", ""},
                                resources::kFontPackResource, cancel);
    if (storage::error_of(pack)) {
        std::fprintf(stderr, "cannot read the font pack\n");
        return 1;
    }
    const std::string& bytes = std::get<std::string>(pack);
    auto font = fonts::font_from_pack({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                      "BeVietnamProBold.ttf");
    if (!font) return 1;
    std::size_t text_bytes = 0, keycaps = 0;
    auto in_process_build = [&](const keycap::ForEach& for_each) {
        const auto begin = Clock::now();
        auto glyphs = fonts::outlines(*font, kText, kSize, cancel);
        if (!glyphs) return -1.0;
        keycaps = glyphs->size();
        keycap::Input input{{"noi", 0.8, 256, 3, "#e8784c", "#fff5e7"}, std::move(*glyphs)};
        auto out = keycap::build(std::move(input), cancel, for_each);
        if (!out) return -1.0;
        text_bytes = keycap::to_json(std::move(*out), for_each).size();
        return std::chrono::duration<double>(Clock::now() - begin).count();
    };

    Times call, start;
    call.peak_kib = call_peak.peak_kib;
    start.peak_kib = start_peak.peak_kib;
    std::vector<double> side_by_side, one_by_one;
    for (int i = 0; i < rounds; ++i) {
        const Run c = run(call_argv);
        const Run s = run(start_argv);
        const double pooled = in_process_build(native_keycap::on_blocking_pool());
        const double single = in_process_build({});
        if (c.seconds < 0 || s.seconds < 0) {
            std::filesystem::remove_all(dir);
            std::fprintf(stderr, "varnok-invoke failed\n");
            return 1;
        }
        if (pooled < 0 || single < 0) return 1;
        call.add(c);
        start.add(s);
        side_by_side.push_back(pooled);
        one_by_one.push_back(single);
    }
    std::filesystem::remove_all(dir);

    const double call_s = median(call.wall), start_s = median(start.wall), pooled_s = median(side_by_side);
    std::printf("medians of %d rounds\n", rounds);
    std::printf("%zu keycaps through varnok-invoke: %.4f s (%.4f s of processor time), peak %.1f MiB (%zu bytes of JSON)\n",
                keycaps, call_s, median(call.cpu), call.peak_kib / 1024.0, text_bytes);
    std::printf("varnok-invoke answering plugin:app|version: %.4f s (%.4f s of processor time), peak %.1f MiB\n",
                start_s, median(start.cpu), start.peak_kib / 1024.0);
    std::printf("the same build in this process, side by side on the blocking pool: %.4f s\n", pooled_s);
    std::printf("the same build in this process, one by one: %.4f s (the pool takes %.3f of it)\n",
                median(one_by_one), pooled_s / median(one_by_one));
    std::printf("reference, starting the program + the pooled build in this process: %.4f s\n", start_s + pooled_s);
    std::printf("ratio, the call / the reference: %.3f\n", call_s / (start_s + pooled_s));
    return 0;
}
