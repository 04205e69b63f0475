#pragma once
#include "common/job_slot.hpp"

namespace native_text {

// The text builder's last build per project and connection; every part absent at start.
struct Cache {
    bool empty() const { return true; }
};

struct TextState {
    common::JobSlot job = common::make_job_slot();
    common::SharedCell<Cache> cache = common::make_cell<Cache>();
};

}  // namespace native_text
