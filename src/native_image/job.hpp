#pragma once
// The image job: the request's checks in their fixed order, the one image job slot of the
// application, and the job itself on the blocking pool (models from the resource loader, then the
// cut-out or the enlargement). A malformed request is refused before the slot is touched, so it
// gets its own message even while another job runs; a valid one while a job runs is refused at
// once, never queued, and stays refused after a cancel until the running job has really ended.
#include "common/job_slot.hpp"
#include "local_image/segment.hpp"
#include "native_image/connection.hpp"
#include "native_image/records.hpp"
#include "native_image/state.hpp"
#include "storage/error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native_image {

inline constexpr const char* kBadParameters = "Thông số xử lý ảnh không hợp lệ";
inline constexpr const char* kPointsOnlyForSam = "Điểm chọn chỉ dùng cho SAM";
inline constexpr const char* kBadImageData = "Dữ liệu ảnh không hợp lệ";
inline constexpr const char* kWrongImageSize = "Dữ liệu ảnh không đúng kích thước";
inline constexpr const char* kUnavailable = "Không truy cập được bộ xử lý";
inline constexpr const char* kBusy = "Bộ xử lý ảnh trên máy đang bận";
inline constexpr const char* kInterrupted = "Bộ xử lý ảnh bị gián đoạn";
inline constexpr const char* kNoDataDir = "Không tìm được thư mục cache";
inline constexpr const char* kNoResourceDir = "Không tìm được ONNX Runtime";
inline constexpr const char* kNoRuntime = "Bản ứng dụng chưa có ONNX Runtime cho máy này";

inline constexpr const char* kEncoderResource = "sam-vision_encoder_fp16";
inline constexpr const char* kDecoderResource = "sam-prompt_encoder_mask_decoder_fp16";
inline constexpr const char* kEnlargerPrefix = "waifu2x-";

// The image feature's failure record: code "LOCAL_IMAGE_FAILED" with a fixed text.
storage::StoreError error(std::string message);

struct Request {
    Connection connection;
    std::string action;
    ImageSource image;
    std::string job_id;
    std::vector<local_image::Point> points;
};

// Where the job finds its data: an empty path stands for one that could not be resolved.
struct Places {
    std::filesystem::path data_root;     // the per-user application data directory
    std::filesystem::path resource_dir;  // the application's resources (the runtime library)
};

// Frees the slot when dropped, however the job ends, if the slot still holds this job. Only an
// armed guard (one whose claim succeeded) touches the slot.
class Guard {
public:
    Guard(common::JobSlot slot, std::string job_id) : slot_(std::move(slot)), job_id_(std::move(job_id)) {}
    Guard(Guard&& other) noexcept
        : slot_(std::move(other.slot_)), job_id_(std::move(other.job_id_)), armed_(other.armed_) {
        other.armed_ = false;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    void arm() noexcept { armed_ = true; }

private:
    common::JobSlot slot_;
    std::string job_id_;
    bool armed_ = false;
};

// Checks the request, claims the slot, runs the job on the blocking pool and waits for it.
storage::Result<ImageSource> process(LocalImageState& state, Request request, const Places& places);

// Sets the cancel flag of the job whose id equals `job_id` byte for byte; nothing else. Fails
// only when the slot's lock is poisoned.
storage::Status cancel(LocalImageState& state, std::string_view job_id);

// The tiles done of all tiles of the running job whose id equals `job_id` byte for byte (0 of 0
// until an enlargement knows its tiles; a cut-out counts none), or nothing when no such job runs.
// Fails only when the slot's lock is poisoned.
storage::Result<std::optional<common::JobProgress::Count>> progress(LocalImageState& state, std::string_view job_id);

}  // namespace native_image
