#pragma once
// The text geometry program loaded into one script-host session, with the two requests the
// native side makes of it: a build, and the export of an earlier build named by its cache key.
#include "common/json.hpp"
#include "common/result.hpp"
#include "native_js/font_input.hpp"
#include "native_js/session.hpp"
#include "text_product/request.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace text_product {

inline constexpr const char* kInvalidRequest = "INVALID_TEXT_REQUEST";
inline constexpr const char* kInvalidFormat = "INVALID_TEXT_FORMAT";
inline constexpr const char* kInvalidExport = "INVALID_TEXT_EXPORT";
inline constexpr const char* kExportLimit = "TEXT_EXPORT_LIMIT";

// "stl", "3mf" or "svg", exactly.
bool export_format(std::string_view format);

class TextSession {
public:
    static common::Result<std::unique_ptr<TextSession>> load(std::span<const std::uint8_t> program,
                                                             native_js::jsc::TimeLimits limits = {});

    // {_cacheKey, parameters, revision} with the fonts; the script's result as the JSON text it
    // answered (a result of a million numbers is never read into a value only to be written again).
    common::Result<std::string> build_cached(const Request& request, const std::string& cache_key,
                                              std::span<const native_js::FontInput> fonts,
                                              const std::atomic<bool>& cancel);

    // {_cacheKey, format, operation: "export"} without fonts; the reply's `bytes` as bytes.
    common::Result<std::string> export_cancel(const std::string& cache_key, std::string_view format,
                                              const std::atomic<bool>& cancel);

    bool interrupted() const { return session_->interrupted(); }

private:
    explicit TextSession(std::unique_ptr<native_js::jsc::Session> session) : session_(std::move(session)) {}
    std::unique_ptr<native_js::jsc::Session> session_;
};

}  // namespace text_product
