#pragma once
// What the timetable and text builders do around one run of their cached script session, and the
// reading of an export reply's bytes, which both do alike with their own codes.
#include "common/json.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace native_timetable {

inline constexpr std::size_t kMaxExportBytes = 134'217'728;

// Runs `run(session)`. A failed run drops the session. So does a run that answered but after
// which the host marks the session interrupted (a cancel or the deadline that landed as the run
// finished): such a session refuses every later run, and keeping it would fail the next healthy
// build or export. `dropped` tells the caller to forget its last build with the session.
template <typename Session, typename Run>
auto run_cached(std::unique_ptr<Session>& session, Run&& run) {
    auto answer = run(*session);
    const bool dropped = !answer.ok() || session->interrupted();
    if (dropped) session.reset();
    return std::pair{std::move(answer), dropped};
}

// The reply's `bytes`: an array of at most kMaxExportBytes JSON integers from 0 to 255, written
// without fraction, exponent or sign. `invalid` for anything else, `limit` for a longer array.
common::Result<std::string> export_bytes(const common::Json& reply, const char* invalid, const char* limit);

}  // namespace native_timetable
