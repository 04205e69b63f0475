/*
 * Loads ONNX Runtime from a given path at run time and wraps its C interface in sessions that own
 * their handle. The first call of session loads the library, checks its version and creates the
 * environment; the result, good or bad, then serves the whole process. Sessions reach the function
 * table through that shared result, so none can exist before a successful load. Every status the
 * runtime returns has to be released, which `ok` does while turning it into a bool. A run copies
 * the outputs into plain tensors before the runtime's own values are released.
 */
#include "local_image/runtime.hpp"

#include <onnxruntime_c_api.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace local_image {

// Compares only the number between the first and second dot: "1.24.1" gives 24. That part must be
// digits to its end, so "1.24-rc" is refused, as is a version without a dot.
bool runtime_version_supported(std::string_view version) {
    const std::size_t first = version.find('.');
    if (first == std::string_view::npos) return false;
    const std::string_view rest = version.substr(first + 1);
    const std::string_view minor = rest.substr(0, rest.find('.'));
    if (minor.empty()) return false;
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(minor.data(), minor.data() + minor.size(), value);
    if (ec != std::errc() || end != minor.data() + minor.size()) return false;
    return value >= kRuntimeApiVersion;
}

namespace {

constexpr const char* kTelemetrySwitch = "ORT_DISABLE_TELEMETRY";

bool telemetry_switched_off() {
    const char* value = std::getenv(kTelemetrySwitch);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

// Writes only when the value is not already "1". After an early call, the one in load merely reads
// the environment, which matters because setenv must not run while another thread reads it.
void keep_runtime_telemetry_off() {
    if (!telemetry_switched_off()) ::setenv(kTelemetrySwitch, "1", 1);
}

namespace {

// The loaded runtime: kept until the process ends, as is the library itself.
struct Runtime {
    const OrtApi* api = nullptr;
    OrtEnv* env = nullptr;
};

// Either `runtime` is set, or `failure` holds the message to show.
struct Outcome {
    std::optional<Runtime> runtime;
    std::string failure;
};

Outcome load(const std::filesystem::path& library) {
    keep_runtime_telemetry_off();
    // RTLD_NOW resolves every function at once, so a library with missing dependencies fails here
    // and not in the middle of a run. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {std::nullopt, kRuntimeLoadFailed};
    using GetApiBase = const OrtApiBase* (*)();
    auto get_base = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
    const OrtApiBase* base = get_base ? get_base() : nullptr;
    const char* version = base && base->GetVersionString ? base->GetVersionString() : nullptr;
    // The version is judged before the table is requested; a library without the entry point ends
    // here too, with `version` null.
    if (version == nullptr || !runtime_version_supported(version) || base->GetApi == nullptr)
        return {std::nullopt, kRuntimeLoadFailed};
    // The table of version 24 starts with the entries of every earlier version, in their order.
    const OrtApi* api = base->GetApi(kRuntimeApiVersion);
    if (api == nullptr) return {std::nullopt, kRuntimeLoadFailed};
    OrtEnv* env = nullptr;
    if (OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "varnok", &env)) {
        api->ReleaseStatus(status);
        return {std::nullopt, kRuntimeLoadFailed};
    }
    // The variable keeps the telemetry from starting; this keeps it from sending should a runtime
    // start it all the same. A runtime that will not stop it is not used.
    if (OrtStatus* status = api->DisableTelemetryEvents(env)) {
        // The status and then the environment are released here because no Runtime is returned to
        // hold them.
        api->ReleaseStatus(status);
        api->ReleaseEnv(env);
        return {std::nullopt, kRuntimeLoadFailed};
    }
    return {Runtime{api, env}, {}};
}

// The process-wide once cell: filled by the first call, never changed after.
const Outcome& initialized(const std::filesystem::path& library) {
    static std::once_flag once;
    static Outcome outcome;
    // Only the first caller's path counts. A failed load is kept as well, so a later call with
    // another path gets the same failure. Threads arriving during the load wait for it to finish.
    std::call_once(once, [&] { outcome = load(library); });
    return outcome;
}

// The empty path is never opened: the cell is already filled by then, and initialized ignores its
// argument.
const OrtApi* loaded_api() {
    // Only reached through a Session, which exists only after a successful load.
    static const OrtApi* api = initialized({}).runtime->api;
    return api;
}

// True when a call succeeded; a failed status is released.
bool ok(const OrtApi* api, OrtStatus* status) {
    if (status == nullptr) return true;
    api->ReleaseStatus(status);
    return false;
}

}  // namespace

std::variant<Session, std::string> session(const std::filesystem::path& library, std::span<const std::uint8_t> model) {
    const Outcome& outcome = initialized(library);
    if (!outcome.runtime) return outcome.failure;
    const OrtApi* api = outcome.runtime->api;
    OrtSessionOptions* options = nullptr;
    if (!ok(api, api->CreateSessionOptions(&options)) || options == nullptr) return std::string(kSessionCreateFailed);
    // Releases the options on every way out, success included, as a created session no longer
    // needs them. It is set up only after the options are known to exist.
    struct OptionsGuard {
        const OrtApi* api;
        OrtSessionOptions* options;
        ~OptionsGuard() { api->ReleaseSessionOptions(options); }
    } guard{api, options};
    // Up to two threads share the work inside one operator, and operators run one after another.
    if (!ok(api, api->SetIntraOpNumThreads(options, 2)) || !ok(api, api->SetInterOpNumThreads(options, 1)))
        return std::string(kThreadsFailed);
    OrtSession* handle = nullptr;
    if (!ok(api, api->CreateSessionFromArray(outcome.runtime->env, model.data(), model.size(), options, &handle)) ||
        handle == nullptr)
        return std::string(kModelLoadFailed);
    return Session(handle);
}

// The source is left with a null handle, so that only one of the two objects releases the session.
Session::Session(Session&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Session& Session::operator=(Session&& other) noexcept {
    // Without this test a self-assignment would release the session and then keep its dead handle.
    if (this != &other) {
        if (handle_) loaded_api()->ReleaseSession(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

Session::~Session() {
    if (handle_) loaded_api()->ReleaseSession(handle_);
}

// The all-or-nothing form of run_steps: one unreadable output fails the whole call, and every kind
// of failure gives the same message.
std::variant<std::vector<Tensor>, std::string> Session::run(const std::vector<std::pair<std::string, Tensor>>& inputs,
                                                            const std::vector<std::string>& output_names) const {
    auto outcome = run_steps(inputs, output_names);
    if (auto* tensors = std::get_if<std::vector<Tensor>>(&outcome)) {
        bool readable = true;
        for (const Tensor& t : *tensors) readable = readable && t.readable;
        if (readable) return std::move(*tensors);
    }
    return std::string("Không chạy được model ONNX");
}

namespace {

// Answers nothing for an index past the last input or output, or when the runtime refuses a step.
std::optional<std::string> io_name(OrtSession* handle, std::size_t index, bool input) {
    const OrtApi* api = loaded_api();
    std::size_t count = 0;
    if (!ok(api, input ? api->SessionGetInputCount(handle, &count) : api->SessionGetOutputCount(handle, &count)) ||
        index >= count)
        return std::nullopt;
    OrtAllocator* allocator = nullptr;
    if (!ok(api, api->GetAllocatorWithDefaultOptions(&allocator))) return std::nullopt;
    char* name = nullptr;
    if (!ok(api, input ? api->SessionGetInputName(handle, index, allocator, &name)
                       : api->SessionGetOutputName(handle, index, allocator, &name)) ||
        name == nullptr)
        return std::nullopt;
    // The name is in the allocator's memory, so it is copied before being handed back.
    std::string result(name);
    ok(api, api->AllocatorFree(allocator, name));
    return result;
}

}  // namespace

std::optional<std::string> Session::input_name(std::size_t index) const { return io_name(handle_, index, true); }
std::optional<std::string> Session::output_name(std::size_t index) const { return io_name(handle_, index, false); }

// One name that cannot be read voids the whole list, so a caller never gets a list with gaps.
std::optional<std::vector<std::string>> Session::output_names() const {
    const OrtApi* api = loaded_api();
    std::size_t count = 0;
    if (!ok(api, api->SessionGetOutputCount(handle_, &count))) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        auto name = output_name(i);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
    }
    return names;
}

// Fails as `input` while the tensors are being set up and as `run` when the model itself fails. An
// output that cannot be read does not fail the call: its tensor comes back with `readable` false,
// in its place, so results stay aligned with `output_names`. Callers must test that flag before
// using the values.
std::variant<std::vector<Tensor>, RunFailure> Session::run_steps(
    const std::vector<std::pair<std::string, Tensor>>& inputs, const std::vector<std::string>& output_names) const {
    const OrtApi* api = loaded_api();
    OrtMemoryInfo* memory = nullptr;
    if (!ok(api, api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory))) return RunFailure::input;
    // Null marks a value not created yet. Cleanup skips those, so a return halfway through the
    // inputs releases just what exists. A null output also asks the runtime to allocate it.
    std::vector<OrtValue*> in_values(inputs.size(), nullptr);
    std::vector<OrtValue*> out_values(output_names.size(), nullptr);
    // Holds the vectors by reference and so sees the values filled in after it was set up.
    struct Cleanup {
        const OrtApi* api;
        OrtMemoryInfo* memory;
        std::vector<OrtValue*>& a;
        std::vector<OrtValue*>& b;
        ~Cleanup() {
            for (OrtValue* v : a) if (v) api->ReleaseValue(v);
            for (OrtValue* v : b) if (v) api->ReleaseValue(v);
            api->ReleaseMemoryInfo(memory);
        }
    } cleanup{api, memory, in_values, out_values};

    std::vector<const char*> in_names;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Tensor& t = inputs[i].second;
        // Points into the caller's string, as the data pointer does into its buffer; `inputs` must
        // stay unchanged until Run returns.
        in_names.push_back(inputs[i].first.c_str());
        // The runtime reads the caller's buffer in place; it does not write an input.
        void* data = t.integer ? static_cast<void*>(const_cast<std::int64_t*>(t.integers.data()))
                               : static_cast<void*>(const_cast<float*>(t.values.data()));
        const std::size_t bytes = t.integer ? t.integers.size() * sizeof(std::int64_t) : t.values.size() * sizeof(float);
        const auto type = t.integer ? ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64 : ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
        if (!ok(api, api->CreateTensorWithDataAsOrtValue(memory, data, bytes, t.shape.data(), t.shape.size(), type,
                                                         &in_values[i])))
            return RunFailure::input;
    }
    std::vector<const char*> out_names;
    for (const std::string& n : output_names) out_names.push_back(n.c_str());
    if (!ok(api, api->Run(handle_, nullptr, in_names.data(), in_values.data(), in_values.size(), out_names.data(),
                          out_names.size(), out_values.data())))
        return RunFailure::run;

    std::vector<Tensor> result;
    for (OrtValue* v : out_values) {
        Tensor t;
        t.readable = false;
        OrtTensorTypeAndShapeInfo* info = nullptr;
        if (v == nullptr || !ok(api, api->GetTensorTypeAndShape(v, &info))) {
            result.push_back(std::move(t));
            continue;
        }
        ONNXTensorElementDataType type{};
        std::size_t dims = 0, count = 0;
        // The chain stops at the first failure. Only float outputs are accepted, since the data is
        // read as floats below.
        bool good = ok(api, api->GetTensorElementType(info, &type)) && ok(api, api->GetDimensionsCount(info, &dims)) &&
                    ok(api, api->GetTensorShapeElementCount(info, &count)) && type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
        // `dims` is still 0 if its query was not reached, which leaves an empty shape.
        t.shape.resize(dims);
        good = good && ok(api, api->GetDimensions(info, t.shape.data(), dims));
        // Released before the result is judged, so that both the failing and the good path pass
        // through it once.
        api->ReleaseTensorTypeAndShapeInfo(info);
        void* data = nullptr;
        if (!good || !ok(api, api->GetTensorMutableData(v, &data))) {
            t.shape.clear();
            result.push_back(std::move(t));
            continue;
        }
        t.readable = true;
        const float* f = static_cast<const float*>(data);
        // The data belongs to the output value, which Cleanup releases on return, hence the copy.
        t.values.assign(f, f + count);
        result.push_back(std::move(t));
    }
    return result;
}

// Relaxed order is enough, as the flag guards no other data. This only polls: a model run already
// under way is not interrupted.
std::optional<std::string> cancelled(const std::atomic<bool>& flag) {
    if (flag.load(std::memory_order_relaxed)) return std::string(kCancelled);
    return std::nullopt;
}

// Only builds the path; whether the library is there shows when it is loaded.
std::filesystem::path runtime_library(const std::filesystem::path& resource_dir) {
    return resource_dir / "runtime" / "libonnxruntime.so.1";
}

}  // namespace local_image
