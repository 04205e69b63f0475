#pragma once
#include "common/job_slot.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace solid {
class ExecutionContext;  // the cancellable context of the solid-modelling layer
}

namespace native_keycap {

struct RunningCharacterJob {
    std::string job_id;
    common::CancelFlag cancel;
    std::shared_ptr<solid::ExecutionContext> context;
    // Cancels `context`; empty when the job has none. Kept beside it so that this layer needs
    // no more of the solid-modelling library than its name.
    std::function<void()> cancel_context;
};

// The character jobs' shared state (keycaps, charms, character products): one slot, empty at start.
struct KeycapState {
    common::SharedCell<std::optional<RunningCharacterJob>> job =
        common::make_cell<std::optional<RunningCharacterJob>>();
};

}  // namespace native_keycap
