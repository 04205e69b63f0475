#include "common/blocking_pool.hpp"

namespace common {

FixedPool::FixedPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

FixedPool::~FixedPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void FixedPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void FixedPool::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // Jobs settle their own failures; this only keeps a stray exception from ending the process.
        }
    }
}

// Deliberately leaked: the pools outlive every static destructor and are never joined.
FixedPool& task_workers() {
    static FixedPool* pool = new FixedPool(kTaskWorkers);
    return *pool;
}

FixedPool& blocking_pool() {
    static FixedPool* pool = new FixedPool(kBlockingThreads);
    return *pool;
}

}  // namespace common
