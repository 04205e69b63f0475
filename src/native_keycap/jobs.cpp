#include "native_keycap/jobs.hpp"

#include "common/blocking_pool.hpp"
#include "common/uuid.hpp"

#include <atomic>
#include <exception>

namespace native_keycap {

Guard::~Guard() {
    if (!armed_ || !slot_) return;
    auto lock = slot_->lock();
    if (lock.poisoned()) return;
    if (*lock && (*lock)->job_id == job_id_) lock->reset();
}

std::variant<Claimed, std::string> claim(const Slot& slot, std::string_view job_id, const ContextMaker& contexts) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    Context context = contexts.make ? contexts.make() : nullptr;
    std::function<void()> cancel_context;
    if (context && contexts.cancel) cancel_context = [context, cancel = contexts.cancel] { cancel(*context); };
    // Everything that can fail (allocations) happens before the slot is stored, so a start that
    // fails never leaves the slot busy; the guard is armed only once the slot holds this job.
    Guard guard(std::string(job_id), slot);
    RunningCharacterJob entry{std::string(job_id), flag, context, std::move(cancel_context)};
    {
        auto lock = slot->lock();
        if (lock.poisoned()) return std::string(kUnavailable);
        if (*lock) return std::string(kBusy);
        *lock = std::move(entry);
        guard.arm();
    }
    return Claimed{std::move(guard), std::move(flag), std::move(context)};
}

fonts::Result<keycap::Output> run(KeycapState& state, std::string_view job_id, Work work,
                                  const ContextMaker& contexts) {
    if (!common::uuid::parse(job_id)) return fonts::fail(kBadJobId);
    auto claimed = claim(state.job, job_id, contexts);
    if (auto* refusal = std::get_if<std::string>(&claimed)) return fonts::fail(*refusal);
    Claimed& job = std::get<Claimed>(claimed);

    std::future<fonts::Result<keycap::Output>> done;
    try {
        done = common::spawn_blocking(
            [guard = std::make_shared<Guard>(std::move(job.guard)), work = std::move(work), cancel = job.cancel,
             context = job.context]() mutable -> fonts::Result<keycap::Output> {
                // The guard leaves this frame before the answer is handed back (also when the
                // work throws), so a caller that has the answer finds the slot free.
                Guard held = std::move(*guard);
                guard.reset();
                return work(cancel, context);
            });
    } catch (...) {
        return fonts::fail(kInterrupted);  // the closure (and with it the guard) is already gone
    }
    try {
        return done.get();
    } catch (...) {
        return fonts::fail(kInterrupted);
    }
}

std::optional<std::string> cancel(KeycapState& state, std::string_view job_id) {
    auto lock = state.job->lock();
    if (lock.poisoned()) return std::string(kUnavailable);
    if (*lock && (*lock)->job_id == job_id) {
        (*lock)->cancel->store(true, std::memory_order_relaxed);
        if ((*lock)->cancel_context) (*lock)->cancel_context();
    }
    return std::nullopt;
}

}  // namespace native_keycap
