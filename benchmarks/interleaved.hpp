#pragma once
// Interleaved rounds of a subject and its reference inside one Google Benchmark case. Each
// iteration runs both once, so a spell of load from elsewhere on the machine slows both alike
// instead of one of them; the case reports the median of each side and the ratio of the medians,
// and keeps them for the table `VARNOK_INTERLEAVED_MAIN` prints after the run. The times judged
// are wall clock, what a person waits; beside them the process's processor time (every thread's:
// the Maker jobs run on the blocking pool), which a machine busy with other work disturbs less.
//
// Also the pictures the Maker benchmarks share, drawn at any size.
#include "common/allocator.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"
#include "maker/vectorize.hpp"
#include "native_js/session.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The allocator and script engine settings the application's main makes before anything else,
// so that builds and exports run here as they run in the window.
inline void tune_like_the_application() {
    common::tune_allocator();
    native_js::jsc::tune_engine();
}

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time of the whole process so far.
inline double process_cpu_ms() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const struct timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What a row is held to: the subject at most `ratio` times its reference, or at most `ms`.
struct Goal {
    std::optional<double> ratio;
    std::optional<double> ms;
    std::string text() const {
        char out[64] = "-";
        if (ratio) std::snprintf(out, sizeof out, "<= %gx", *ratio);
        else if (ms) std::snprintf(out, sizeof out, "<= %g ms", *ms);
        return out;
    }
    std::optional<bool> met(double subject_ms, double reference_ms) const {
        if (ratio) return subject_ms / reference_ms <= *ratio;
        if (ms) return subject_ms <= *ms;
        return std::nullopt;
    }
};

struct Row {
    std::string name, subject, reference;
    double subject_ms = NAN, reference_ms = NAN;
    double subject_cpu_ms = NAN, reference_cpu_ms = NAN;
    Goal goal;
    std::string note;
};

inline std::vector<Row>& rows() {
    static std::vector<Row> all;
    return all;
}

// The rounds of one case. A side's work answers nothing, or the error that ends the case.
class Rounds {
public:
    Rounds(benchmark::State& state, std::string name, std::string subject, std::string reference)
        : state_(state), name_(std::move(name)), subject_name_(std::move(subject)), reference_name_(std::move(reference)) {}

    template <typename Work>
    bool subject(Work&& work) {
        return time(subject_, std::forward<Work>(work), true);
    }
    template <typename Work>
    bool reference(Work&& work) {
        return time(reference_, std::forward<Work>(work), false);
    }
    // Leaves the last round out of both sides (a warm-up round, reported apart by the case).
    void forget_last() {
        for (auto* side : {&subject_, &reference_, &subject_cpu_, &reference_cpu_})
            if (!side->empty()) side->pop_back();
    }
    const std::vector<double>& subject_times() const { return subject_; }
    const std::vector<double>& reference_times() const { return reference_; }

    // The counters of the case and its row in the closing table.
    void finish(const Goal& goal, std::string note = {}) {
        if (failed_ || subject_.empty() || reference_.empty()) return;
        Row row{name_,           subject_name_,         reference_name_,
                median(subject_), median(reference_), median(subject_cpu_),
                median(reference_cpu_), goal,        std::move(note)};
        state_.counters["subject_ms"] = row.subject_ms;
        state_.counters["reference_ms"] = row.reference_ms;
        state_.counters["ratio"] = row.subject_ms / row.reference_ms;
        state_.counters["subject_cpu_ms"] = row.subject_cpu_ms;
        state_.counters["reference_cpu_ms"] = row.reference_cpu_ms;
        state_.counters["rounds"] = static_cast<double>(subject_.size());
        rows().push_back(std::move(row));
    }
    bool failed() const { return failed_; }

private:
    template <typename Work>
    bool time(std::vector<double>& into, Work&& work, bool is_subject) {
        if (failed_) return false;
        const double cpu = process_cpu_ms();
        const auto start = Clock::now();
        std::optional<std::string> error = work();
        const double ms = ms_since(start);
        (is_subject ? subject_cpu_ : reference_cpu_).push_back(process_cpu_ms() - cpu);
        if (error) {
            failed_ = true;
            state_.SkipWithError(((is_subject ? subject_name_ : reference_name_) + ": " + *error).c_str());
            return false;
        }
        into.push_back(ms);
        if (is_subject) state_.SetIterationTime(ms / 1000);
        return true;
    }

    benchmark::State& state_;
    std::string name_, subject_name_, reference_name_;
    std::vector<double> subject_, reference_, subject_cpu_, reference_cpu_;
    bool failed_ = false;
};

inline void print_rows() {
    if (rows().empty()) return;
    std::printf("\nmedians, wall clock (processor time of the process in brackets)\n");
    std::printf("%-22s %18s %18s %14s %10s %4s\n", "case", "subject ms", "reference ms", "ratio", "goal", "met");
    for (const Row& r : rows()) {
        const std::optional<bool> met = r.goal.met(r.subject_ms, r.reference_ms);
        std::printf("%-22s %8.1f (%7.1f) %8.1f (%7.1f) %5.2f (%5.2f) %10s %4s\n", r.name.c_str(), r.subject_ms,
                    r.subject_cpu_ms, r.reference_ms, r.reference_cpu_ms, r.subject_ms / r.reference_ms,
                    r.subject_cpu_ms / r.reference_cpu_ms, r.goal.text().c_str(), !met ? "-" : *met ? "yes" : "no");
        std::printf("    subject: %s; reference: %s%s%s\n", r.subject.c_str(), r.reference.c_str(),
                    r.note.empty() ? "" : "; ", r.note.c_str());
    }
}

// A white background, a yellow face with two dark eyes and a red mouth, a blue hat: a cartoon as
// a person draws or picks one for a keychain, `side` pixels square (drawn at 520 and scaled).
inline maker::vectorize::Picture cartoon(std::uint32_t side) {
    maker::vectorize::Picture p{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
    const double s = side / 520.0;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t* q = &p.rgba[(std::size_t{y} * side + x) * 4];
            auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) { q[0] = r, q[1] = g, q[2] = b; };
            const double u = x / s, v = y / s;
            const double dx = u - 260.0, dy = v - 290.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (v > 60 && v < 170 && u > 150 && u < 370) put(30, 60, 200);
            else if (d < 190) {
                const double ex = std::abs(dx) - 70, ey = dy + 40;
                if (ex * ex + ey * ey < 28 * 28) put(20, 20, 20);
                else if (dy > 50 && dy < 90 && std::abs(dx) < 90) put(210, 30, 30);
                else put(250, 210, 40);
            }
        }
    return p;
}

// A Maker request as the page sends it: the product, its changed controls and the picture.
inline common::Json request_json(const std::string& mode, const maker::vectorize::Picture& picture,
                                 common::Json values = common::Json::object()) {
    const std::string_view bytes(reinterpret_cast<const char*>(picture.rgba.data()), picture.rgba.size());
    return {{"mode", mode},
            {"values", std::move(values)},
            {"image", {{"width", picture.width}, {"height", picture.height}, {"rgba", common::base64_encode(bytes)}}}};
}

}  // namespace bench

#define VARNOK_INTERLEAVED_MAIN()                  \
    int main(int argc, char** argv) {              \
        bench::tune_like_the_application();        \
        benchmark::Initialize(&argc, argv);        \
        benchmark::RunSpecifiedBenchmarks();       \
        benchmark::Shutdown();                     \
        bench::print_rows();                       \
        return 0;                                  \
    }
