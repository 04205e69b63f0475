// A seeded random-mutation driver over the fuzz targets:
//   varnok-fuzz TARGET SECONDS CORPUS_DIR [SEED]
// Each round takes a corpus entry, mutates it (bit flips, byte changes, cuts, repeats, splices
// with another entry, numbers that often break readers) and runs the target on it. A sanitizer
// report or a crash stops the process; the input that caused it is left in
// varnok-fuzz-crash-TARGET beside the working folder first. Prints the figures at the end.
#include "targets.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Present only in a sanitized build; the crash signal handler covers the plain one.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

std::string current;       // the input being run
std::string crash_file;    // where it goes when the run dies

void save_current() {
    std::ofstream(crash_file, std::ios::binary | std::ios::trunc).write(current.data(),
                                                                        static_cast<std::streamsize>(current.size()));
}

void on_signal(int signal) {
    save_current();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kTokens[] = {"[", "]", "{", "}", "\"", ":", ",", "null", "true", "-1", "0", "1e400", "-0",
                               "18446744073709551616", "9007199254740993", "\\u0000", "\\ud800", "\xff", "\xc3",
                               "NaN", "..", "/", "\x00\x00\x00\x00", "\xff\xff\xff\xff", "\x7f\xff\xff\xff"};

std::string mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937_64& random) {
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % n); };
    const int steps = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < steps; ++k) {
        switch (random() % 9) {
            case 0:  // flip a bit
                if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (random() % 8));
                break;
            case 1:  // set a byte
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(random());
                break;
            case 2:  // insert a byte
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)), static_cast<char>(random()));
                break;
            case 3: {  // erase a run
                if (s.empty()) break;
                std::size_t at = pick(s.size()), n = 1 + pick(std::min<std::size_t>(s.size() - at, 64));
                s.erase(at, n);
                break;
            }
            case 4:  // cut the end off
                s.resize(pick(s.size() + 1));
                break;
            case 5: {  // repeat a run
                if (s.empty()) break;
                std::size_t at = pick(s.size()), n = 1 + pick(std::min<std::size_t>(s.size() - at, 256));
                std::string run = s.substr(at, n);
                const std::size_t times = 1 + pick(16);
                for (std::size_t i = 0; i < times && s.size() < (1u << 22); ++i) s.insert(at, run);
                break;
            }
            case 6: {  // a token that often breaks readers
                const char* token = kTokens[pick(std::size(kTokens))];
                std::string t = *token ? std::string(token) : std::string(4, '\0');
                s.insert(pick(s.size() + 1), t);
                break;
            }
            case 7: {  // splice with another entry
                const std::string& other = corpus[pick(corpus.size())];
                if (other.empty()) break;
                std::size_t cut = pick(s.size() + 1), from = pick(other.size());
                s = s.substr(0, cut) + other.substr(from);
                break;
            }
            default: {  // overwrite four bytes with a boundary number (binary headers, offsets)
                if (s.size() < 4) break;
                const std::uint32_t values[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 12, 0xffff};
                std::uint32_t v = values[pick(std::size(values))];
                std::size_t at = pick(s.size() - 3);
                for (int b = 0; b < 4; ++b) s[at + static_cast<std::size_t>(b)] = static_cast<char>(v >> (8 * b));
            }
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: varnok-fuzz TARGET SECONDS CORPUS_DIR [SEED]\n";
        return 2;
    }
    const std::string name = argv[1];
    const double seconds = std::atof(argv[2]);
    const fs::path corpus_dir = argv[3];
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20261216;
    const fuzz::Target* target = nullptr;
    for (const fuzz::Target& t : fuzz::targets())
        if (t.name == name) target = &t;
    if (!target) {
        std::cerr << "varnok-fuzz: no target " << name << "\n";
        return 2;
    }
    std::vector<std::string> corpus;
    for (const auto& entry : fs::directory_iterator(corpus_dir))
        if (entry.is_regular_file()) corpus.push_back(read(entry.path()));
    if (corpus.empty()) corpus.emplace_back();

    crash_file = "varnok-fuzz-crash-" + name;
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(save_current);
    for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, on_signal);

    const fs::path work = fs::temp_directory_path() / ("varnok-fuzz-" + name + "-" + std::to_string(::getpid()));
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t runs = 0;
    // The seeds themselves first, then mutations until the time is up.
    for (std::size_t i = 0; i < corpus.size() || std::chrono::steady_clock::now() < end; ++i) {
        current = i < corpus.size() ? corpus[i] : mutate(corpus[random() % corpus.size()], corpus, random);
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::create_directories(work);
        target->run(work, current);
        ++runs;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    std::cout << "varnok-fuzz " << name << ": " << runs << " runs in " << seconds << " s, no crash\n";
    return 0;
}
