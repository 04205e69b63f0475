/*
 * Claims, cancels and frees a slot's job, each under the slot's mutex. `claim_slot` stores the job
 * through `start` and arms the guard, whose destructor later empties the slot. A cancel sets the
 * running job's flag or may leave the identifier for `start` to find.
 */
#include "common/job_slot.hpp"

#include <algorithm>

namespace common {
namespace {

bool holds(const std::deque<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void remember(std::deque<std::string>& ids, std::string_view id) {
    // A repeated identifier keeps its old place in the queue, so it is not kept longer for being
    // seen again.
    if (holds(ids, id)) return;
    if (ids.size() == SlotContent::kRemembered) ids.pop_front();
    ids.emplace_back(id);
}

}  // namespace

void SlotContent::start(RunningJob job) {
    auto early = std::find(cancelled_early_.begin(), cancelled_early_.end(), job.job_id);
    if (early != cancelled_early_.end()) {
        // Erased so that one early cancel stops one start; a later job with the same identifier
        // begins with a clear flag.
        cancelled_early_.erase(early);
        if (job.cancel) job.cancel->store(true, std::memory_order_relaxed);
    }
    remember(started_, job.job_id);
    running_ = std::move(job);
}

void SlotContent::cancel(std::string_view job_id) {
    if (running_ && running_->job_id == job_id) {
        if (running_->cancel) running_->cancel->store(true, std::memory_order_relaxed);
        return;
    }
    if (!holds(started_, job_id)) remember(cancelled_early_, job_id);
}

SlotGuard::~SlotGuard() {
    if (!armed_ || !slot_) return;
    auto lock = slot_->lock();
    if (lock.poisoned()) return;
    if (*lock && (*lock)->job_id == id_) lock->reset();
}

std::variant<ClaimedSlot, std::string> claim_slot(const JobSlot& slot, std::string_view job_id, std::string_view busy) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // The guard exists before the slot holds the job: from the moment the job is stored, dropping
    // the guard (a failed hand-over to the pool included) frees the slot again.
    SlotGuard guard(std::string(job_id), slot);
    RunningJob entry{std::string(job_id), flag};
    {
        // Declared after the guard, the lock is released before it; an armed guard's destructor
        // takes this same non-recursive mutex.
        auto lock = slot->lock();
        if (lock.poisoned() || lock->has_value()) return std::string(busy);
        lock->start(std::move(entry));
        guard.arm();
    }
    return ClaimedSlot{std::move(guard), std::move(flag)};
}

bool cancel_in_slot(Guarded<SlotContent>& slot, std::string_view job_id) {
    auto lock = slot.lock();
    if (lock.poisoned()) return false;
    lock->cancel(job_id);
    return true;
}

}  // namespace common
