#pragma once
// The on-device model runtime. ONNX Runtime is not linked: it is loaded from the resource folder
// the first time a session is asked for, once per process, and the outcome is kept for good (a
// failed load stays failed until the application restarts). Sessions are made from model bytes in
// memory, never from a file, and belong to the image step that made them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct OrtSession;

namespace local_image {

inline constexpr const char* kRuntimeLoadFailed = "Không nạp được ONNX Runtime";
inline constexpr const char* kSessionCreateFailed = "Không tạo được ONNX session";
inline constexpr const char* kThreadsFailed = "Không đặt được luồng ONNX";
inline constexpr const char* kModelLoadFailed = "Không nạp được model ONNX";
inline constexpr const char* kCancelled = "Đã huỷ xử lý ảnh";

// The oldest runtime whose programming interface the image steps use.
inline constexpr std::uint32_t kRuntimeApiVersion = 24;

// True when a runtime version string ("1.30.0") names a minor version of 24 or later: the part
// between the first and the second dot must be a whole number. The major part is not examined.
bool runtime_version_supported(std::string_view version);

// A tensor handed to or returned by a model: 32-bit floats in `values`, or, for an input marked
// `integer`, signed 64-bit integers in `integers`. An output that is not a float tensor comes back
// with `readable` false and no values.
struct Tensor {
    std::vector<std::int64_t> shape;
    std::vector<float> values;
    bool integer = false;
    std::vector<std::int64_t> integers;
    bool readable = true;
};

// Which step of a model run failed: making an input tensor, the run itself, or reading an output
// (missing, or not 32-bit floats).
enum class RunFailure { input, run, output };

class Session {
public:
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    // Runs the model once on the named float inputs and answers the named outputs in that order,
    // or a failure text.
    std::variant<std::vector<Tensor>, std::string> run(const std::vector<std::pair<std::string, Tensor>>& inputs,
                                                       const std::vector<std::string>& output_names) const;

    // The same run, telling which step failed; outputs that are not float tensors are answered
    // unreadable rather than failing the run.
    std::variant<std::vector<Tensor>, RunFailure> run_steps(const std::vector<std::pair<std::string, Tensor>>& inputs,
                                                           const std::vector<std::string>& output_names) const;

    // The name of the model's input or output at a position, or nothing when there is none.
    std::optional<std::string> input_name(std::size_t index) const;
    std::optional<std::string> output_name(std::size_t index) const;
    // Every output name, by position; nothing when they cannot be read.
    std::optional<std::vector<std::string>> output_names() const;

private:
    friend std::variant<Session, std::string> session(const std::filesystem::path&, std::span<const std::uint8_t>);
    explicit Session(OrtSession* handle) : handle_(handle) {}
    OrtSession* handle_ = nullptr;
};

// A ready session for the model bytes, or a failure text. The first call of the process loads the
// library at `library` (its native path bytes, unconverted); every later call uses that outcome,
// whatever path it passes.
std::variant<Session, std::string> session(const std::filesystem::path& library, std::span<const std::uint8_t> model);

// Nothing while the flag is clear, else the cancelled text.
std::optional<std::string> cancelled(const std::atomic<bool>& flag);

// The runtime as this application uses it sends no telemetry and keeps no telemetry store or log
// of its own (a device id and an event queue under the user's cache folder, a debug log in the
// temporary folder): its telemetry starts with the first environment unless the process says
// otherwise beforehand, through the environment variable the runtime reads then. The programs call
// this first thing, before any thread runs; the loader calls it too when it finds it not done.
void keep_runtime_telemetry_off();

// The runtime library's place in the resource folder.
std::filesystem::path runtime_library(const std::filesystem::path& resource_dir);

}  // namespace local_image
