#pragma once
// Every write under the data root, and every save of a user file, runs under NativeState's write
// lock, so that two writers never replace the same file at once.
#include "desktop/native_state.hpp"
#include "storage/error.hpp"

#include <utility>

namespace storage {

// Runs `write` (returning Status) under the lock; a poisoned lock is answered, never trusted.
template <typename F>
Status with_write_lock(desktop::NativeState& state, F&& write) {
    auto lock = state.write_lock.lock();
    if (lock.poisoned()) return StoreError{codes::kWriteFailed, kStateUnavailable};
    return std::forward<F>(write)();
}

}  // namespace storage
