#pragma once
// The job's cancel flag as the Maker stages poll it; an empty flag is never set.
#include "common/job_slot.hpp"

#ifdef __EMSCRIPTEN__
// In the WebAssembly build every poll also steps into JavaScript (src/maker_wasm/poll.cpp): the
// script engine's time limit, which also carries the host's cancel, stops JavaScript only, so a
// long core call must enter it now and then for either to take effect.
extern "C" void varnok_maker_poll(void);
#endif

namespace maker {

inline bool cancelled(const common::CancelFlag& flag) {
#ifdef __EMSCRIPTEN__
    varnok_maker_poll();
#endif
    return flag && flag->load(std::memory_order_relaxed);
}

}  // namespace maker
