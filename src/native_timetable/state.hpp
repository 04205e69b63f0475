#pragma once
#include "common/job_slot.hpp"

namespace native_timetable {

// The timetable builder's per-scope cache; every part absent at start.
struct Cache {
    bool empty() const { return true; }
};

struct TimetableState {
    common::JobSlot job = common::make_job_slot();
    common::SharedCell<Cache> cache = common::make_cell<Cache>();
};

}  // namespace native_timetable
