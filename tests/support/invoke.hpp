#pragma once
// The headless runner as the command tests call it: its own data directory, no shell in between
// (so no argument needs quoting), diagnostics kept out of the log, and a watchdog: a call that hangs
// is killed and answers status 137 instead of stopping the suite.
#include "process.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

constexpr int kInvokeHung = 137;  // `timeout -s KILL`

struct Invocation {
    std::vector<std::string> env;  // more "NAME=value" entries, e.g. HOME
    std::filesystem::path cwd;     // the working directory; empty keeps the test's own
};

inline RunResult invoke_runner(const std::filesystem::path& data_home, const std::vector<std::string>& args,
                               const Invocation& how = {}) {
    std::vector<std::string> argv{"env"};
    if (!how.cwd.empty()) argv.insert(argv.end(), {"-C", how.cwd.string()});
    argv.push_back("XDG_DATA_HOME=" + data_home.string());
    argv.insert(argv.end(), how.env.begin(), how.env.end());
    // Far above what any call needs: only a hang reaches it.
    argv.insert(argv.end(), {"timeout", "-s", "KILL", "120", VARNOK_INVOKE});
    argv.insert(argv.end(), args.begin(), args.end());
    return run_result(argv, /*quiet_stderr=*/true);
}

}  // namespace test_support
