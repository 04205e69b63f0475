#pragma once
// The Maker commands' bodies after their arguments are read: the build of a preview (natively or
// through the Maker geometry script), the export of the previewed build as a file made by the
// script, the release of one scope's caches and the cancel of the running job.
#include "common/result.hpp"
#include "native_image/connection.hpp"
#include "native_maker/state.hpp"
#include "native_timetable/product_jobs.hpp"
#include "maker/input.hpp"
#include "resources/loader.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace native_maker {

inline constexpr const char* kBadIds = "Mã thiết kế hoặc tác vụ không hợp lệ.";
inline constexpr const char* kBadProjectId = "Mã thiết kế không hợp lệ.";
inline constexpr const char* kBusy = "Bộ dựng Maker đang bận.";
inline constexpr const char* kCancelled = "Đã hủy dựng Maker.";
inline constexpr const char* kBuildInterrupted = "Dựng Maker bị gián đoạn.";
inline constexpr const char* kInvalidExport = "INVALID_NATIVE_MAKER_EXPORT";
inline constexpr const char* kExportLimit = "NATIVE_MAKER_EXPORT_LIMIT";
inline constexpr const char* kExportInterrupted = "Xuất Maker bị gián đoạn.";
inline constexpr const char* kReleaseInterrupted = "Đóng cache Maker bị gián đoạn.";
inline constexpr const char* kUnavailable = "Bộ dựng Maker không khả dụng.";
inline constexpr const char* kSnapshotUnavailable = "Cache xuất Maker không khả dụng.";
inline constexpr const char* kVectorUnavailable = "Cache Maker không khả dụng.";
inline constexpr const char* kFontCacheUnavailable = "Cache font không khả dụng.";
inline constexpr const char* kNoResourceFolder = "Không tìm được thư mục tài nguyên.";
inline constexpr const char* kUnsupportedFont = "UNSUPPORTED_FONT";
inline constexpr const char* kInvalidRequest = "INVALID_MAKER_REQUEST";
inline constexpr const char* kInvalidLayer = "INVALID_MAKER_LAYER";
inline constexpr const char* kBadPalette = "Không đọc được bảng màu Maker.";
inline constexpr const char* kStale = "STALE_NATIVE_MAKER";
inline constexpr const char* kMeshDiffers =
    "Mesh xuất khác bản xem trước Maker. Hãy dựng lại cấu hình trước khi xuất.";
inline constexpr const char* kDefaultFont = "BeVietnamProBold";
inline constexpr std::size_t kMaxExportBytes = 83'886'080;  // 80 MiB

// The Maker's sentences in the job machinery it shares with the timetable and text builders.
struct MakerSentences {
    static constexpr const char* kBuildBusy = kBusy;
    static constexpr const char* kExportBusy = kBusy;
    static constexpr const char* kBuildInterrupted = native_maker::kBuildInterrupted;
    static constexpr const char* kExportInterrupted = native_maker::kExportInterrupted;
    static constexpr const char* kReleaseInterrupted = native_maker::kReleaseInterrupted;
    static constexpr const char* kCancelled = native_maker::kCancelled;
    static constexpr const char* kUnavailable = native_maker::kUnavailable;
};
using Jobs = native_timetable::ProductJobs<MakerSentences>;

// The 64 lower-case hex digits of SHA-256 over the address without its trailing slashes, one
// zero byte, the token and the project identifier as received (no separator between those two).
std::string scope_key(const native_image::Connection& connection, std::string_view project_id);

// Where the font pack is looked for: the application data directory (none when it cannot be
// resolved, which only a build that needs a pack font answers) and the resource folder.
struct Resources {
    std::optional<std::filesystem::path> data_root;
    std::filesystem::path resource_dir;
    resources::Service service = resources::built_in_service();
};

common::Result<std::string> build(MakerState& state, const native_image::Connection& connection,
                                  maker::input::Request request, std::string_view project_id,
                                  std::string_view job_id, std::optional<std::string> known_preview,
                                  const Resources& where);

common::Result<std::string> export_file(MakerState& state, const native_image::Connection& connection,
                                        std::string_view project_id, std::string_view job_id,
                                        std::string_view snapshot_key, std::string_view format);

std::optional<std::string> release(MakerState& state, const native_image::Connection& connection,
                                   std::string_view project_id);

std::optional<std::string> cancel(MakerState& state, std::string_view job_id);

}  // namespace native_maker
