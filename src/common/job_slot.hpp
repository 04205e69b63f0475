#pragma once
// The shared cells of the feature states: a reference-counted cell holding a mutex over its
// content, so that a running job can keep its own reference. A job slot holds at most one
// running job: its identifier and the cancel flag that the job polls.
#include "common/guarded.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace common {

template <typename T>
using SharedCell = std::shared_ptr<Guarded<T>>;

template <typename T, typename... Args>
SharedCell<T> make_cell(Args&&... args) {
    return std::make_shared<Guarded<T>>(std::forward<Args>(args)...);
}

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct RunningJob {
    std::string job_id;
    CancelFlag cancel;
};

using JobSlot = SharedCell<std::optional<RunningJob>>;

inline JobSlot make_job_slot() { return make_cell<std::optional<RunningJob>>(); }

}  // namespace common
