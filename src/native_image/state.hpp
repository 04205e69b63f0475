#pragma once
#include "common/job_slot.hpp"

namespace native_image {

// The image jobs' shared state: one job slot, empty at start.
struct LocalImageState {
    common::JobSlot job = common::make_job_slot();
};

}  // namespace native_image
