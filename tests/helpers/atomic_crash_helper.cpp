// Rewrites one file for ever, alternating between two contents, until it is killed. The crash
// test kills it at random moments and checks that the file is always one content or the other.
//   atomic_crash_helper TARGET SIZE
// Content A is SIZE bytes of 'A', content B is SIZE bytes of 'B'.
#include "storage/atomic_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: atomic_crash_helper TARGET SIZE\n");
        return 64;
    }
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    const std::string contents[2] = {std::string(size, 'A'), std::string(size, 'B')};
    for (unsigned long round = 0;; ++round) {
        if (storage::Status failed = storage::atomic_file::replace(argv[1], contents[round % 2])) {
            std::fprintf(stderr, "%s: %s\n", failed->code.c_str(), failed->message.c_str());
            return 2;
        }
    }
}
