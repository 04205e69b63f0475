#pragma once
// The job's cancel flag as the Maker stages poll it; an empty flag is never set.
#include "common/job_slot.hpp"

namespace maker {

inline bool cancelled(const common::CancelFlag& flag) {
    return flag && flag->load(std::memory_order_relaxed);
}

}  // namespace maker
