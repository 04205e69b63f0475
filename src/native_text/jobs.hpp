#pragma once
// The text commands' bodies after their arguments are read: the build through the text geometry
// program, the export of the build the page shows, the release of the cache and the cancel of the
// running job. They share the job machinery and the scope key of the timetable builder.
#include "common/result.hpp"
#include "native_image/connection.hpp"
#include "native_text/state.hpp"
#include "native_timetable/product_jobs.hpp"
#include "resources/loader.hpp"
#include "text_product/request.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native_text {

using native_timetable::scope;

inline constexpr const char* kBadJobId = "Mã tác vụ không hợp lệ.";
inline constexpr const char* kCancelled = "Đã hủy dựng sản phẩm chữ.";
inline constexpr const char* kNoResourceFolder = "Không mở được thư mục tài nguyên.";
inline constexpr const char* kBuildBusy = "Bộ dựng sản phẩm chữ đang bận.";
inline constexpr const char* kExportBusy = "Bộ xuất sản phẩm chữ đang bận.";
inline constexpr const char* kUnavailable = "Bộ dựng sản phẩm chữ không khả dụng.";
inline constexpr const char* kCacheUnavailable = "Cache sản phẩm chữ không khả dụng.";
inline constexpr const char* kBuildInterrupted = "Dựng sản phẩm chữ bị gián đoạn.";
inline constexpr const char* kExportInterrupted = "Xuất sản phẩm chữ bị gián đoạn.";
inline constexpr const char* kReleaseInterrupted = "Đóng cache sản phẩm chữ bị gián đoạn.";
inline constexpr const char* kNothingToExport = "Chưa có sản phẩm chữ để xuất.";
inline constexpr const char* kBuildChanged = "Bản dựng sản phẩm chữ đã thay đổi.";
inline constexpr const char* kDesignChanged = "Thiết kế sản phẩm chữ đã thay đổi. Hãy dựng lại mô hình trước khi xuất.";
inline constexpr const char* kRebuildFirst = ". Hãy dựng lại mô hình trước khi xuất.";
inline constexpr const char* kRequestLimit = "TEXT_REQUEST_LIMIT";
inline constexpr const char* kInvalidCatalog = "INVALID_TEXT_CATALOG";
inline constexpr const char* kInvalidFont = "INVALID_FONT";
inline constexpr const char* kInvalidOutput = "INVALID_TEXT_OUTPUT";
inline constexpr const char* kTooManyTriangles = "TOO_MANY_TRIANGLES";
inline constexpr const char* kDefaultFont = "BeVietnamProBold";
inline constexpr std::size_t kMaxRequestBytes = 8'388'608;
// The most characters (after NFC) of the main text `chu` or of the second line `chuPhu`. At the
// smallest letters the parameters allow (5 mm), wrapped in the widest frame (300 mm), a line holds
// about 83 letters of the default font, and the largest bed of the supported printers (426 mm)
// about 63 such lines at the default line spacing: some 5,200 letters. No product holds a longer
// text, and building one only costs minutes and memory before the time limit ends it.
inline constexpr std::size_t kMaxTextCharacters = 5'000;
inline constexpr std::size_t kMaxTriangleNumbers = 9'000'000;

// The text builder's sentences in the job machinery it shares with the Maker and timetable builders.
struct TextSentences {
    static constexpr const char* kBuildBusy = native_text::kBuildBusy;
    static constexpr const char* kExportBusy = native_text::kExportBusy;
    static constexpr const char* kBuildInterrupted = native_text::kBuildInterrupted;
    static constexpr const char* kExportInterrupted = native_text::kExportInterrupted;
    static constexpr const char* kReleaseInterrupted = native_text::kReleaseInterrupted;
    static constexpr const char* kCancelled = native_text::kCancelled;
    static constexpr const char* kUnavailable = native_text::kUnavailable;
    static constexpr const char* kCacheUnavailable = native_text::kCacheUnavailable;
    static constexpr const char* kDesignChanged = native_text::kDesignChanged;
    static constexpr const char* kNothingToExport = native_text::kNothingToExport;
    static constexpr const char* kBuildChanged = native_text::kBuildChanged;
};
using Jobs = native_timetable::ProductJobs<TextSentences>;

common::Result<std::string> build(TextState& state, const native_image::Connection& connection,
                                   const text_product::Request& request, std::string_view project_id,
                                   std::string_view job_id, const resources::Places& places);

common::Result<std::string> export_file(TextState& state, const native_image::Connection& connection,
                                        std::string_view project_id, std::string_view job_id, std::string_view format);

std::optional<std::string> release(TextState& state, const native_image::Connection& connection,
                                   std::string_view project_id);

// Sets the cancel flag of the running job whose identifier is `job_id` byte for byte.
std::optional<std::string> cancel(TextState& state, std::string_view job_id);

// The names the script finds the request's fonts under, in ascending byte order, each once:
// system font identifiers as given, library fonts as their catalog value with ".ttf" added.
common::Result<std::vector<std::string>> font_set(const common::Json& parameters, const common::Json& catalog);

}  // namespace native_text
