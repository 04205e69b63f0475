#pragma once
// The job machinery the Maker, timetable and text commands share. `ProductJobs` runs a build or an
// export in a feature's one job slot, cancels the running job, answers the check a job polls and
// releases the cached work of one scope.
//
// Every sentence is the feature's own, named by its traits:
//   kBuildBusy, kExportBusy                 a build or an export claimed while a job holds the slot
//   kBuildInterrupted, kExportInterrupted   a job that could not start or ended abnormally
//   kReleaseInterrupted                     the same for a release
//   kCancelled                              a job whose cancel flag is set
//   kUnavailable                            a cancel of a poisoned slot
// and, for a feature that keeps one cache with a scope:
//   kCacheUnavailable                       a poisoned cache lock
#include "common/job_slot.hpp"
#include "common/result.hpp"
#include "native_image/connection.hpp"
#include "native_timetable/scope.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace native_timetable {

template <typename Traits>
struct ProductJobs {
    // Claims `slot` for `job_id` and runs `work(cancel)`, answering Result<T>, on the blocking
    // pool. A claim while another job holds the slot is refused at once with the busy sentence;
    // the job's guard frees the slot afterwards, and only while the slot still holds that job.
    template <typename T, typename Work>
    static common::Result<T> run_build(const common::JobSlot& slot, std::string_view job_id, Work work) {
        return run<T>(slot, job_id, std::move(work), Traits::kBuildBusy, Traits::kBuildInterrupted);
    }
    template <typename T, typename Work>
    static common::Result<T> run_export(const common::JobSlot& slot, std::string_view job_id, Work work) {
        return run<T>(slot, job_id, std::move(work), Traits::kExportBusy, Traits::kExportInterrupted);
    }

    // Sets the flag of the running job whose identifier is `job_id` byte for byte (or keeps the
    // identifier for its job on the way); only a poisoned slot is refused.
    static std::optional<std::string> cancel(const common::JobSlot& slot, std::string_view job_id) {
        if (!common::cancel_in_slot(*slot, job_id)) return std::string(Traits::kUnavailable);
        return std::nullopt;
    }

    // Nothing while the flag is clear, else the cancelled sentence.
    static std::optional<std::string> check(const common::CancelFlag& cancel) {
        if (common::is_cancelled(cancel)) return std::string(Traits::kCancelled);
        return std::nullopt;
    }

    // Runs `drop(scope_key)`, answering Result<bool>, on the blocking pool without claiming the
    // slot: it waits for a running build or export to let the caches go.
    template <typename Drop>
    static std::optional<std::string> release(std::string scope_key, Drop drop) {
        common::Result<bool> released = common::run_unclaimed<bool>(
            [drop = std::move(drop), key = std::move(scope_key)]() -> common::Result<bool> { return drop(key); },
            Traits::kReleaseInterrupted);
        if (!released) return released.error();
        return std::nullopt;
    }

    // Empties the cache when it holds the work of the scope of `connection` and `project_id`; a
    // cache of another scope is left as it is.
    template <typename Cache>
    static std::optional<std::string> release_cache(const common::SharedCell<Cache>& cell,
                                                    const native_image::Connection& connection,
                                                    std::string_view project_id) {
        common::Result<std::string> scope_key = scope(connection, project_id);
        if (!scope_key) return scope_key.error();
        return release(std::move(*scope_key), [cell](const std::string& key) -> common::Result<bool> {
            auto cache = cell->lock();
            if (cache.poisoned()) return common::fail(Traits::kCacheUnavailable);
            if (cache->scope == key) cache->reset();
            return true;
        });
    }

private:
    template <typename T, typename Work>
    static common::Result<T> run(const common::JobSlot& slot, std::string_view job_id, Work work, const char* busy,
                                 const char* interrupted) {
        auto claimed = common::claim_slot(slot, job_id, busy);
        if (auto* refusal = std::get_if<std::string>(&claimed)) return common::fail(*refusal);
        return common::run_claimed<T>(std::get<common::ClaimedSlot>(std::move(claimed)), std::move(work),
                                      interrupted);
    }
};

}  // namespace native_timetable
