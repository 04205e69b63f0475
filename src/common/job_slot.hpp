#pragma once
// The shared cells of the feature states: a reference-counted cell holding a mutex over its
// content, so that a running job can keep its own reference. A job slot holds at most one
// running job: its identifier, the cancel flag that the job polls and, for a job that counts
// its steps, the counter it advances.
#include "common/blocking_pool.hpp"
#include "common/guarded.hpp"
#include "common/result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace common {

template <typename T>
using SharedCell = std::shared_ptr<Guarded<T>>;

template <typename T, typename... Args>
SharedCell<T> make_cell(Args&&... args) {
    return std::make_shared<Guarded<T>>(std::forward<Args>(args)...);
}

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Whether a job's cancel flag, if it has one, has been set.
inline bool is_cancelled(const CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// How far a running job is: `done` of `total` steps. The job writes it as it goes and a progress
// command reads it on the main thread; both halves sit in one atomic word, so a reader never
// pairs one step's count with another total.
class JobProgress {
public:
    struct Count {
        std::uint32_t done = 0;
        std::uint32_t total = 0;
    };

    void set(Count count) noexcept {
        word_.store(static_cast<std::uint64_t>(count.total) << 32 | count.done, std::memory_order_release);
    }
    Count read() const noexcept {
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        return {static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)};
    }

private:
    std::atomic<std::uint64_t> word_{0};
};

using ProgressCounter = std::shared_ptr<JobProgress>;

struct RunningJob {
    std::string job_id;
    CancelFlag cancel;
    ProgressCounter progress = nullptr;  // none for a job that does not count its steps
};

// What a slot holds: nothing or the running job, and what it remembers of cancels. A build's
// command reads its arguments on a task while its cancel is answered on the main thread, so a
// cancel sent right after its build can arrive before the job has claimed the slot; the slot then
// remembers the identifier, and the job starts with its flag already set. A cancel of a job that
// has already run (one of the last ones started) is not remembered: an export that takes over its
// build's identifier must not find itself cancelled. Both memories are bounded; an identifier
// cancelled before a job that never comes is forgotten after `kRemembered` others.
class SlotContent {
public:
    static constexpr std::size_t kRemembered = 32;

    bool has_value() const { return running_.has_value(); }
    explicit operator bool() const { return has_value(); }
    RunningJob* operator->() { return &*running_; }
    const RunningJob* operator->() const { return &*running_; }

    // Stores `job` as the running one; its flag is set at once when its identifier was cancelled
    // before it started.
    void start(RunningJob job);
    void reset() { running_.reset(); }
    // Sets the flag of the running job whose identifier is `job_id` byte for byte, or remembers
    // the identifier for a job on its way.
    void cancel(std::string_view job_id);

private:
    std::optional<RunningJob> running_;
    std::deque<std::string> cancelled_early_;  // oldest first
    std::deque<std::string> started_;          // oldest first
};

using JobSlot = SharedCell<SlotContent>;

inline JobSlot make_job_slot() { return make_cell<SlotContent>(); }

// Owned by a job: frees the slot when dropped, if the slot still holds this guard's job. Only an
// armed guard (one whose claim stored the job) touches the slot, so a refused claim never empties
// the slot of the job that holds it.
class SlotGuard {
public:
    SlotGuard(std::string id, JobSlot slot) : id_(std::move(id)), slot_(std::move(slot)) {}
    SlotGuard(SlotGuard&& other) noexcept
        : id_(std::move(other.id_)), slot_(std::move(other.slot_)), armed_(std::exchange(other.armed_, false)) {}
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    SlotGuard& operator=(SlotGuard&&) = delete;
    ~SlotGuard();

    const std::string& id() const { return id_; }
    void arm() noexcept { armed_ = true; }

private:
    std::string id_;
    JobSlot slot_;
    bool armed_ = false;
};

struct ClaimedSlot {
    SlotGuard guard;
    CancelFlag cancel;
};

// Claims an empty slot for `job_id`: the armed guard and the job's new flag, or `busy` (also for
// a poisoned slot, which is never trusted again). Everything that can fail happens before the
// slot stores the job, so a claim that fails leaves the slot as it was, and a claimed slot is
// freed by the guard however the job's start or end goes.
std::variant<ClaimedSlot, std::string> claim_slot(const JobSlot& slot, std::string_view job_id, std::string_view busy);

// `SlotContent::cancel` under the slot's lock; false only when the slot is poisoned. Never
// empties the slot: the cancelled job stops at its next check.
bool cancel_in_slot(Guarded<SlotContent>& slot, std::string_view job_id);

// Runs `work(cancel)` (answering Result<T>) on the blocking pool under the claim and waits for it.
// The guard is dropped on the pool thread after `work` has returned, so whatever `work` locked
// (the feature's cache) is released before the slot is freed. When the job cannot be started or
// ends abnormally instead of answering, the answer is `interrupted`.
template <typename T, typename Work>
Result<T> run_claimed(ClaimedSlot claimed, Work work, const char* interrupted) {
    std::future<Result<T>> done;
    try {
        auto guard = std::make_shared<SlotGuard>(std::move(claimed.guard));
        done = spawn_blocking([guard, work = std::move(work), cancel = claimed.cancel]() mutable -> Result<T> {
            SlotGuard held = std::move(*guard);
            guard.reset();
            return work(cancel);
        });
    } catch (...) {
        return fail(interrupted);  // the closure, and the guard with it, is already gone
    }
    try {
        return done.get();
    } catch (...) {
        return fail(interrupted);
    }
}

// The same without a slot, for the jobs that claim none (a cache release).
template <typename T, typename Work>
Result<T> run_unclaimed(Work work, const char* interrupted) {
    try {
        return spawn_blocking(std::move(work)).get();
    } catch (...) {
        return fail(interrupted);
    }
}

}  // namespace common
