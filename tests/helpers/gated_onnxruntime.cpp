// The real model runtime behind a gate, for tests that need a job to be running at a known moment.
// Everything is the real library's (loaded from REAL_ONNXRUNTIME) except that, when
// $VARNOK_RUN_GATE names a folder, every model run first opens the folder's FIFO "entered" for
// writing, which returns once the test opens it (so the test knows a job is in the middle of its
// run), and then reads the FIFO "release" to its end before it runs the model.
#include <onnxruntime_c_api.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const OrtApiBase* real_base() {
    static const OrtApiBase* base = [] {
        void* library = dlopen(REAL_ONNXRUNTIME, RTLD_NOW | RTLD_LOCAL);
        if (!library) return static_cast<const OrtApiBase*>(nullptr);
        auto entry = reinterpret_cast<const OrtApiBase* (*)()>(dlsym(library, "OrtGetApiBase"));
        return entry ? entry() : nullptr;
    }();
    return base;
}

OrtApi gated_api;
decltype(OrtApi::Run) real_run = nullptr;
void wait_at_gate() {
    const char* folder = std::getenv("VARNOK_RUN_GATE");
    if (!folder) return;
    const std::string entered = std::string(folder) + "/entered", release = std::string(folder) + "/release";
    int fd = open(entered.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    fd = open(release.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

OrtStatus* ORT_API_CALL gated_run(OrtSession* session, const OrtRunOptions* options, const char* const* input_names,
                                  const OrtValue* const* inputs, size_t input_count, const char* const* output_names,
                                  size_t output_count, OrtValue** outputs) noexcept {
    wait_at_gate();
    return real_run(session, options, input_names, inputs, input_count, output_names, output_count, outputs);
}

const OrtApi* get_api(uint32_t version) noexcept {
    const OrtApiBase* base = real_base();
    const OrtApi* api = base ? base->GetApi(version) : nullptr;
    if (!api) return nullptr;
    static bool made = [api] {
        gated_api = *api;
        real_run = api->Run;
        gated_api.Run = gated_run;
        return true;
    }();
    (void)made;
    return &gated_api;
}

const char* version() noexcept {
    const OrtApiBase* base = real_base();
    return base ? base->GetVersionString() : "";
}

const OrtApiBase kBase = {get_api, version};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OrtApiBase* OrtGetApiBase() noexcept { return &kBase; }
