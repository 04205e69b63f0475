#pragma once
// The job machinery the Maker, timetable and text commands share. `ProductJobs` runs a build or an
// export in a feature's one job slot, cancels the running job, answers the check a job polls and
// releases the cached work of one scope. `ScriptCache` is the cache of one script session that the
// timetable and text builders keep, with the steps of a job around it.
//
// Every sentence is the feature's own, named by its traits:
//   kBuildBusy, kExportBusy                 a build or an export claimed while a job holds the slot
//   kBuildInterrupted, kExportInterrupted   a job that could not start or ended abnormally
//   kReleaseInterrupted                     the same for a release
//   kCancelled                              a job whose cancel flag is set
//   kUnavailable                            a cancel of a poisoned slot
// and, for a feature that keeps a ScriptCache:
//   kCacheUnavailable                       a poisoned cache lock
//   kDesignChanged                          an export of another scope than the cache's
//   kNothingToExport, kBuildChanged         an export with no last build, or of another build
#include "common/job_slot.hpp"
#include "common/result.hpp"
#include "common/wiped_bytes.hpp"
#include "native_image/connection.hpp"
#include "native_timetable/scope.hpp"
#include "native_timetable/script_run.hpp"
#include "resources/loader.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

    // Why the cache cannot export the build `job_id` of `scope_key`, if it cannot. A cache of
    // another scope is emptied: its design has changed under it.
    template <typename Cache>
    static std::optional<std::string> export_refusal(Cache& cache, const std::string& scope_key,
                                                     const std::string& job_id) {
        if (cache.scope != scope_key) {
            cache.reset();
            return std::string(Traits::kDesignChanged);
        }
        if (!cache.last) return std::string(Traits::kNothingToExport);
        if (cache.last->job_id != job_id) return std::string(Traits::kBuildChanged);
        if (!cache.session) return std::string(Traits::kNothingToExport);
        return std::nullopt;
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

// The cache of one scope (one service connection and one design): a session of the feature's
// geometry program, the character font pack, and the last successful build, which the same
// request answers again and an export asks the session for. Used under its cell's lock.
template <typename Session, typename Answer>
struct ScriptCache {
    struct Last {
        std::string key;     // the request's cache key, 64 lower-case hex digits
        std::string job_id;  // the job that made it or last answered it
        Answer answer;
    };

    std::string scope;  // empty when new or reset
    std::unique_ptr<Session> session;
    std::optional<common::WipedBytes> pack;
    std::optional<Last> last;

    bool empty() const { return scope.empty() && !session && !pack && !last; }
    void reset() {
        scope.clear();
        session.reset();
        pack.reset();
        last.reset();
    }

    // Takes the cache for a build of `scope_key`, dropping another scope's work first.
    void enter(const std::string& scope_key) {
        if (scope == scope_key) return;
        reset();
        scope = scope_key;
    }

    // The last build's answer when it was made for `key`; `job_id` then takes it over.
    const Answer* answer_again(const std::string& key, const std::string& job_id) {
        if (!last || last->key != key) return nullptr;
        last->job_id = job_id;
        return &last->answer;
    }

    // Loads what a build needs and the cache lacks: the font pack, then a session of the script's
    // program. The first failure is answered with its loader's own error.
    template <typename Script>
    std::optional<std::string> load(const Script& script, const resources::Places& places,
                                    const native_image::Connection& connection, const common::CancelFlag& cancel) {
        if (!pack) {
            storage::Result<std::string> loaded =
                resources::load(places, connection.for_loader(), resources::kFontPackResource, cancel);
            if (const storage::StoreError* error = storage::error_of(loaded)) return error->message;
            pack.emplace(std::get<std::string>(std::move(loaded)));
        }
        if (!session) {
            auto loaded = Session::load(script.program, script.limits);
            if (!loaded.ok()) return loaded.error();
            session = std::move(loaded.value());
        }
        return std::nullopt;
    }

    // The fonts `names` lists (or its refusal), from the installed fonts and the loaded pack, with
    // the script's modules.
    template <typename Script>
    common::Result<HeldFonts> fonts(common::Result<std::vector<std::string>> names, const Script& script) const {
        if (!names) return common::fail(names.error());
        return read_fonts(std::move(*names), as_bytes(pack->bytes()), script.manifold, script.shaper);
    }

    // `body(*session)` through `run_cached`; a dropped session takes the last build with it, since
    // no export could be made of it any more.
    template <typename Body>
    auto run(Body&& body) {
        auto ran = run_cached(session, std::forward<Body>(body));
        if (ran.second) last.reset();
        return ran;
    }
};

}  // namespace native_timetable
