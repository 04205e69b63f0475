#pragma once
// What the Maker benchmarks hand the build and export functions as the commands do: a distinct
// job identifier for every call, and the resource folder of this build.
#include "native_maker/jobs.hpp"

#include <cstdio>
#include <string>

namespace bench {

inline std::string job_id(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return id;
}

inline native_maker::Resources resources() {
    native_maker::Resources r;
    r.resource_dir = std::string(VARNOK_BINARY_DIR) + "/resources";
    return r;
}

}  // namespace bench
