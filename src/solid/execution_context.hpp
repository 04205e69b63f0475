#pragma once
// A cancellable context for evaluating solids. A job owns one; the cancel command may call
// `cancel` from any thread, and every evaluation bound to the context stops at its next check,
// reporting Status::Cancelled.
#include <atomic>

namespace solid {

class ExecutionContext {
public:
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace solid
