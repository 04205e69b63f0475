/*
 * Puts process-wide settings in place before the desktop starts, with telemetry off before threads
 * run.
 */
#include "common/allocator.hpp"
#include "local_image/runtime.hpp"
#include "native_js/session.hpp"
#include "platform/run.hpp"

int main(int argc, char** argv) {
    common::tune_allocator();
    local_image::keep_runtime_telemetry_off();
    native_js::jsc::tune_engine();
    desktop::run(argc, argv);
    return 0;
}
