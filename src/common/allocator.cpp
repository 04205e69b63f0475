#include "common/allocator.hpp"

#include <malloc.h>

namespace common {

void tune_allocator() {
    // Setting the threshold also stops the allocator's own adjustment of it and of the trim
    // threshold, which follows it.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
}

}  // namespace common
