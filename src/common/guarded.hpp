#pragma once
// A mutex together with the value it protects. A holder that leaves by an exception poisons it,
// the way a panicking thread poisons a lock: later lockers see `poisoned()` and answer their
// feature's fixed sentence instead of trusting half-changed data.
#include <mutex>
#include <optional>
#include <utility>

namespace common {

template <typename T>
class Guarded {
public:
    Guarded() = default;
    template <typename... Args>
    explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
    explicit Guarded(T value) : value_(std::move(value)) {}

    class Lock {
    public:
        Lock(Guarded& g) : g_(&g), lock_(g.mutex_), exceptions_(std::uncaught_exceptions()) {}
        ~Lock() {
            if (std::uncaught_exceptions() > exceptions_) g_->poisoned_ = true;
        }
        Lock(Lock&&) = default;
        T& operator*() { return g_->value_; }
        T* operator->() { return &g_->value_; }
        bool poisoned() const { return g_->poisoned_; }
        // Used by tests and by code that must mark the cell broken without throwing.
        void poison() { g_->poisoned_ = true; }

    private:
        Guarded* g_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Lock lock() { return Lock(*this); }

private:
    std::mutex mutex_;
    T value_{};
    bool poisoned_ = false;
};

}  // namespace common
