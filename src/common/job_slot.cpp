#include "common/job_slot.hpp"

namespace common {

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
        auto lock = slot->lock();
        if (lock.poisoned() || lock->has_value()) return std::string(busy);
        *lock = std::move(entry);
        guard.arm();
    }
    return ClaimedSlot{std::move(guard), std::move(flag)};
}

bool cancel_in_slot(Guarded<std::optional<RunningJob>>& slot, std::string_view job_id) {
    auto lock = slot.lock();
    if (lock.poisoned()) return false;
    if (*lock && (*lock)->job_id == job_id) (*lock)->cancel->store(true, std::memory_order_relaxed);
    return true;
}

}  // namespace common
