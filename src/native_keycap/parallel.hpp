#pragma once
// The characters of one build side by side: a few threads of the blocking pool and the job's own
// thread take the next character in turn until none is left.
#include "keycap/output.hpp"

#include <cstddef>

namespace native_keycap {

inline constexpr std::size_t kCharacterThreads = 4;  // the job's thread included

// Runs the tasks on at most `threads` threads, the calling one among them. The caller works too,
// so the build finishes even when every pool thread is busy elsewhere. A task that throws ends
// nothing else; the first such exception is thrown again to the caller once every task has run.
keycap::ForEach on_blocking_pool(std::size_t threads = kCharacterThreads);

}  // namespace native_keycap
