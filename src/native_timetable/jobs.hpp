#pragma once
// The timetable commands' bodies after their arguments are read: the build of a preview through
// the timetable geometry program, the export of the build the page shows, the release of the
// cache and the cancel of the running job.
#include "common/result.hpp"
#include "native_image/connection.hpp"
#include "native_timetable/product_jobs.hpp"
#include "native_timetable/state.hpp"
#include "resources/loader.hpp"
#include "timetable/input.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace native_timetable {

inline constexpr const char* kNoResourceFolder = "Không mở được thư mục tài nguyên.";
inline constexpr const char* kBusy = "Bộ dựng thời khóa biểu đang bận.";
inline constexpr const char* kCancelled = "Đã hủy dựng thời khóa biểu.";
inline constexpr const char* kUnavailable = "Bộ dựng thời khóa biểu không khả dụng.";
inline constexpr const char* kCacheUnavailable = "Cache thời khóa biểu không khả dụng.";
inline constexpr const char* kBuildInterrupted = "Dựng thời khóa biểu bị gián đoạn.";
inline constexpr const char* kExportInterrupted = "Xuất thời khóa biểu bị gián đoạn.";
inline constexpr const char* kReleaseInterrupted = "Đóng cache thời khóa biểu bị gián đoạn.";
inline constexpr const char* kNothingToExport = "Chưa có thời khóa biểu để xuất.";
inline constexpr const char* kBuildChanged = "Bản dựng thời khóa biểu đã thay đổi.";
inline constexpr const char* kDesignChanged =
    "Thiết kế thời khóa biểu đã thay đổi. Hãy dựng lại thời khóa biểu trước khi xuất.";
inline constexpr const char* kInvalidRequest = "INVALID_TIMETABLE_REQUEST";
inline constexpr const char* kRequestLimit = "TIMETABLE_REQUEST_LIMIT";
inline constexpr const char* kInvalidCatalog = "INVALID_TIMETABLE_CATALOG";
inline constexpr const char* kInvalidFont = "INVALID_FONT";
inline constexpr const char* kInvalidExport = "INVALID_TIMETABLE_EXPORT";
inline constexpr const char* kExportLimit = "TIMETABLE_EXPORT_LIMIT";
inline constexpr std::size_t kMaxRequestBytes = 8'388'608;

// The timetable's sentences in the job machinery it shares with the Maker and text builders.
struct TimetableSentences {
    static constexpr const char* kBuildBusy = kBusy;
    static constexpr const char* kExportBusy = kBusy;
    static constexpr const char* kBuildInterrupted = native_timetable::kBuildInterrupted;
    static constexpr const char* kExportInterrupted = native_timetable::kExportInterrupted;
    static constexpr const char* kReleaseInterrupted = native_timetable::kReleaseInterrupted;
    static constexpr const char* kCancelled = native_timetable::kCancelled;
    static constexpr const char* kUnavailable = native_timetable::kUnavailable;
    static constexpr const char* kCacheUnavailable = native_timetable::kCacheUnavailable;
    static constexpr const char* kDesignChanged = native_timetable::kDesignChanged;
    static constexpr const char* kNothingToExport = native_timetable::kNothingToExport;
    static constexpr const char* kBuildChanged = native_timetable::kBuildChanged;
};
using Jobs = ProductJobs<TimetableSentences>;

// Nothing while the flag is clear, else the timetable's cancelled sentence.
inline std::optional<std::string> check(const common::CancelFlag& cancel) { return Jobs::check(cancel); }

// The preview message of the request, or the first refusal.
common::Result<std::string> build(TimetableState& state, const native_image::Connection& connection,
                                  const timetable::input::Request& request, std::string_view project_id,
                                  std::string_view job_id, const resources::Places& places);

// The file of the last build, made by the session that built it; `job_id` names that build.
common::Result<std::string> export_file(TimetableState& state, const native_image::Connection& connection,
                                        std::string_view project_id, std::string_view job_id);

// Empties the cache when it belongs to this scope.
std::optional<std::string> release(TimetableState& state, const native_image::Connection& connection,
                                   std::string_view project_id);

// Sets the cancel flag of the running job whose identifier is `job_id` byte for byte.
std::optional<std::string> cancel(TimetableState& state, std::string_view job_id);

// The font names one build needs, in ascending byte order, each once: system font identifiers
// as given, catalog fonts by their `tep` file name; or "INVALID_FONT".
common::Result<std::vector<std::string>> font_set(const common::Json& settings, const common::Json& catalog);

}  // namespace native_timetable
