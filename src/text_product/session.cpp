/*
 * Passes builds and exports to one loaded script session and turns its failures into this layer's
 * results. Both requests go through the same `build_text` call and are told apart by their fields.
 * An export carries no parameters or fonts, just the cache key given to an earlier build, so that
 * build has to come first.
 */
#include "text_product/session.hpp"

#include "native_timetable/script_run.hpp"

namespace text_product {

bool export_format(std::string_view format) { return format == "stl" || format == "3mf" || format == "svg"; }

common::Result<std::unique_ptr<TextSession>> TextSession::load(std::span<const std::uint8_t> program,
                                                               native_js::jsc::TimeLimits limits) {
    auto loaded = native_js::jsc::Session::load(program, limits);
    if (!loaded.ok()) return common::fail(loaded.error());
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<TextSession>(new TextSession(std::move(loaded.value())));
}

common::Result<std::string> TextSession::build_cached(const Request& request, const std::string& cache_key,
                                                       std::span<const native_js::FontInput> fonts,
                                                       const std::atomic<bool>& cancel) {
    // read_request lets any JSON value through as parameters, so the object rule is enforced here,
    // before the script runs.
    if (!request.parameters.is_object()) return common::fail(kInvalidRequest);
    common::Json script_request = to_json(request);
    script_request["_cacheKey"] = cache_key;
    auto answer = session_->build_text(script_request, fonts, cancel);
    if (!answer.ok()) return common::fail(answer.error());
    return std::move(answer.value());
}

common::Result<std::string> TextSession::export_cancel(const std::string& cache_key, std::string_view format,
                                                       const std::atomic<bool>& cancel) {
    // An unknown format is refused before any script time is spent.
    if (!export_format(format)) return common::fail(kInvalidFormat);
    const common::Json request{{"_cacheKey", cache_key}, {"format", format}, {"operation", "export"}};
    auto answer = session_->build_text(request, {}, cancel);
    if (!answer.ok()) return common::fail(answer.error());
    // The two codes name the possible refusals, a malformed reply and one over the byte limit.
    return native_timetable::export_bytes_text(answer.value(), kInvalidExport, kExportLimit,
                                               native_timetable::kMaxExportBytes);
}

}  // namespace text_product
