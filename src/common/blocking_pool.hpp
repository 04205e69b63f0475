#pragma once
// Fixed pools of threads. Command tasks run on the task runtime's workers; what a task does that
// waits on files, dialogs, geometry or models goes to the blocking pool, and the task waits for
// it. The blocking pool has its own threads, so a worker waiting on it can never deadlock it.
// Both pools are created on first use and live until the process ends: they are never joined,
// so a thread parked in a file dialog cannot hold up the exit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace common {

class FixedPool {
public:
    explicit FixedPool(std::size_t threads);
    ~FixedPool();  // runs what is queued, then joins
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;

    // Queues a job. A job that throws is contained: the thread survives and takes the next one.
    void post(std::function<void()> job);
    std::size_t size() const { return threads_.size(); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

inline constexpr std::size_t kTaskWorkers = 4;
inline constexpr std::size_t kBlockingThreads = 16;

// The process-wide pools.
FixedPool& task_workers();
FixedPool& blocking_pool();

// Starts a command task on the runtime; no handle is kept.
inline void spawn_task(std::function<void()> task) { task_workers().post(std::move(task)); }

// Hands `work` to the blocking pool. The future yields the closure's answer, or rethrows what
// ended it abnormally (the join failure, which each command turns into its own message).
template <typename F>
auto spawn_blocking(F&& work) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto result = task->get_future();
    blocking_pool().post([task] { (*task)(); });
    return result;
}

}  // namespace common
