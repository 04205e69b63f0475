// A library that answers the runtime's entry point with a fixed version and no programming
// interface: enough for the loader to read the version and refuse it.
#include <onnxruntime_c_api.h>

namespace {
const OrtApi* no_api(uint32_t) noexcept { return nullptr; }
const char* version() noexcept { return FAKE_VERSION; }
const OrtApiBase kBase = {no_api, version};
}  // namespace

extern "C" __attribute__((visibility("default"))) const OrtApiBase* OrtGetApiBase() noexcept { return &kBase; }
