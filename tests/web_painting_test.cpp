/*
 * Checks the decision to paint on the CPU against a table of environments and device folders. For
 * each row the test builds a throwaway folder, passes its path and a lookup over the row's
 * variables to the function, and compares the answer. Neither the real environment nor the
 * machine's own devices are consulted by the test itself.
 */
#include "desktop/web_painting.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> nodes;  // entries of the device folder; none at all: no folder
    bool cpu;
};

TEST(WebPainting, AsksForCpuPaintingOnlyWhereGlIsSoftwareAndNothingWasChosen) {
    const std::vector<Case> cases = {
        {"no device folder (a virtual machine, a container)", {}, {}, true},
        {"a card but no render node", {}, {"card0"}, true},
        {"a render node", {}, {"card0", "renderD128"}, false},
        {"a render node, software forced", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"renderD128"}, true},
        {"a render node, software forcing switched off", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {"renderD128"}, false},
        {"the user chose GPU painting", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, {}, false},
        {"the user chose CPU painting already", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}, {}, false},
    };
    for (const Case& c : cases) {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array, fresh for
        // each case.
        char tmpl[] = "/tmp/varnok-painting-XXXXXX";
        const fs::path root = mkdtemp(tmpl);
        const fs::path dri = root / "dri";
        if (!c.nodes.empty()) fs::create_directory(dri);
        for (const std::string& node : c.nodes) std::ofstream(dri / node).put('\0');
        // Mimics getenv: an unset variable gives null, which differs from one set to "0". The
        // pointers stay valid as long as the case does.
        const auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(desktop::wants_cpu_painting(env, dri), c.cpu) << c.name;
        fs::remove_all(root);
    }
}

}  // namespace
