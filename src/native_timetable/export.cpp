// The timetable export, release and cancel: the export asks the session that made the last build
// for its file; the release empties the cache of one scope; the cancel reaches the running job.
#include "common/uuid.hpp"
#include "native_timetable/jobs.hpp"
#include "native_timetable/request_check.hpp"

namespace native_timetable {
namespace {

// Returns the file's bytes, made by the session from a build it already holds; the design itself
// is not sent again.
common::Result<std::string> export_job(const common::SharedCell<Cache>& cell, const std::string& scope_key,
                                       const std::string& job_id, const common::CancelFlag& cancel) {
    if (auto cancelled = check(cancel)) return common::fail(*cancelled);
    auto cache = cell->lock();
    if (cache.poisoned()) return common::fail(kCacheUnavailable);
    if (auto refusal = Jobs::export_refusal(*cache, scope_key, job_id)) return common::fail(*refusal);
    // Reads `last` only after export_refusal has let the request through. The key is the one
    // build_job sent as `_cacheKey`.
    const common::Json request{{"operation", "export"}, {"_cacheKey", cache->last->key}};

    auto [reply, dropped] = cache->run([&](native_js::jsc::Session& session) {
        // The empty braces stand where a build passes its font table: an export supplies no fonts.
        return session.build_text(request, {}, *cancel);
    });
    if (!reply.ok()) return common::fail(reply.error());
    // A cancel that arrived during the run discards the reply before it is unpacked.
    if (auto cancelled = check(cancel)) return common::fail(*cancelled);
    return export_bytes_text(reply.value(), kInvalidExport, kExportLimit, kMaxExportBytes);
}

}  // namespace

common::Result<std::string> export_file(TimetableState& state, const native_image::Connection& connection,
                                        std::string_view project_id, std::string_view job_id) {
    if (!common::uuid::parse(job_id)) return common::fail(kBadJobId);
    common::Result<std::string> scope_key = scope(connection, project_id);
    if (!scope_key) return common::fail(scope_key.error());
    // Uses the same slot as builds, and captures copies so that the job does not depend on the
    // caller's views.
    return Jobs::run_export<std::string>(
        state.slot, job_id,
        [cache = state.cache, key = *scope_key, id = std::string(job_id)](const common::CancelFlag& cancel) {
            return export_job(cache, key, id, cancel);
        });
}

std::optional<std::string> release(TimetableState& state, const native_image::Connection& connection,
                                   std::string_view project_id) {
    return Jobs::release_cache(state.cache, connection, project_id);
}

std::optional<std::string> cancel(TimetableState& state, std::string_view job_id) {
    // Touches only the slot, since the running job keeps the cache locked until it ends.
    return Jobs::cancel(state.slot, job_id);
}

}  // namespace native_timetable
