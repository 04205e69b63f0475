/*
 * Runs a task once for each index below a count, on the calling thread and on helpers from the
 * blocking pool, and returns when all are finished. Threads draw indexes from one atomic counter.
 * The caller draws too, so the work completes even if no pool thread is free.
 */
#include "native_keycap/parallel.hpp"

#include "common/blocking_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace native_keycap {
namespace {

// Kept alive by every helper: a helper the pool starts only after the work is done finds no index
// left and returns without touching the caller's task.
struct Shared {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* task = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable all_done;
    std::size_t done = 0;
    std::exception_ptr error;
};

void drain(Shared& shared) {
    for (;;) {
        const std::size_t i = shared.next.fetch_add(1);
        if (i >= shared.count) return;
        std::exception_ptr error;
        try {
            (*shared.task)(i);
        } catch (...) {
            error = std::current_exception();
        }
        bool last = false;
        {
            std::lock_guard lock(shared.mutex);
            if (error && !shared.error) shared.error = error;
            // A failed index counts as done too, so the wait ends and the remaining indexes still
            // run.
            last = ++shared.done == shared.count;
        }
        if (last) shared.all_done.notify_all();
    }
}

}  // namespace

keycap::ForEach on_blocking_pool(std::size_t threads) {
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        if (count == 0) return;
        auto shared = std::make_shared<Shared>();
        shared->count = count;
        shared->task = &task;
        // The caller is one of the threads: 4 threads and 3 indexes give 2 helpers, while 0
        // threads give none.
        const std::size_t helpers = std::min(std::max<std::size_t>(threads, 1), count) - 1;
        for (std::size_t h = 0; h < helpers; ++h) common::blocking_pool().post([shared] { drain(*shared); });
        drain(*shared);
        std::unique_lock lock(shared->mutex);
        shared->all_done.wait(lock, [&] { return shared->done == shared->count; });
        // Only the first recorded exception reaches the caller.
        if (shared->error) std::rethrow_exception(shared->error);
    };
}

}  // namespace native_keycap
