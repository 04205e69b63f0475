// The STL writer on 1,000,000 triangles against writing the same number of bytes (84 + 50 n)
// in the same run:
//   - a plain buffered write: stdio's buffered fwrite of the header and 50-byte records to a new
//     file in the temporary folder, closed but not synced (what saving the file costs at least);
//   - a reserved memory buffer filled with the same records (what producing the bytes in memory
//     costs at least: the writer's floor, which it cannot reach, since it also reads 72 MB).
// Prints the times and both ratios.
#include "local_geometry/stl.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace {

constexpr std::size_t kTriangles = local_geometry::kMaxTriangles;
constexpr std::size_t kOutputBytes = local_geometry::kStlHeaderBytes + local_geometry::kStlTriangleBytes * kTriangles;

// Corners scattered over a 200 mm cube, from a fixed-seed generator: every triangle has its own
// normal, none is degenerate in practice, and the run is the same each time.
std::string make_input() {
    std::string bytes(kTriangles * local_geometry::kInputTriangleBytes, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    char* p = bytes.data();
    for (std::size_t i = 0; i < kTriangles * 9; ++i, p += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double v = static_cast<double>(state >> 11) * 0x1p-53 * 200.0 - 100.0;
        std::memcpy(p, &v, 8);
    }
    return bytes;
}

const std::string& input() {
    static const std::string bytes = make_input();
    return bytes;
}

void count_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kOutputBytes));
}

void BM_StlWriter(benchmark::State& state) {
    const std::string& in = input();
    for (auto _ : state) {
        local_geometry::StlResult file = local_geometry::stl(in);
        if (!std::holds_alternative<std::string>(file)) {
            state.SkipWithError("the writer refused the input");
            return;
        }
        benchmark::DoNotOptimize(std::get<std::string>(file).data());
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void BM_PlainBufferedWrite(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("varnok-stl-bench-" + std::to_string(::getpid()) + ".bin")).string();
    char header[local_geometry::kStlHeaderBytes] = {};
    char record[local_geometry::kStlTriangleBytes];
    for (std::size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<char>(i);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot create the file");
            return;
        }
        bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
        for (std::size_t k = 0; k < kTriangles; ++k) {
            benchmark::DoNotOptimize(record);  // a new record each time, as far as the compiler knows
            ok &= std::fwrite(record, 1, sizeof record, file) == sizeof record;
        }
        ok &= std::fclose(file) == 0;
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    count_bytes(state);
}

void BM_MemoryBufferFill(benchmark::State& state) {
    char header[local_geometry::kStlHeaderBytes] = {};
    char record[local_geometry::kStlTriangleBytes];
    for (std::size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<char>(i);
    for (auto _ : state) {
        std::string out;
        out.reserve(kOutputBytes);
        out.append(header, sizeof header);
        for (std::size_t k = 0; k < kTriangles; ++k) {
            benchmark::DoNotOptimize(record);
            out.append(record, sizeof record);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

BENCHMARK(BM_StlWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainBufferedWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemoryBufferFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the time per iteration of each benchmark so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* label, const char* against) const {
        auto writer = seconds.find("BM_StlWriter"), base = seconds.find(against);
        if (writer == seconds.end() || base == seconds.end() || base->second <= 0) return;
        std::printf("STL writer / %s, %zu triangles: %.2fx\n", label, kTriangles, writer->second / base->second);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    input();  // built once, outside every timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.ratio("plain buffered write", "BM_PlainBufferedWrite");
    reporter.ratio("memory buffer fill", "BM_MemoryBufferFill");
    benchmark::Shutdown();
    return 0;
}
