#pragma once
// What the timetable and text builders do around one run of their cached script session, and the
// reading of an export reply's bytes, which both do alike with their own codes.
#include "common/json.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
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

// A JSON number written as an integer (no fraction, no exponent) and not below zero. Replies
// come from the strict reader, which keeps 9.0 and 9e0 as floats.
inline bool non_negative_integer(const common::Json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The reply's `bytes`: an array of at most kMaxExportBytes JSON integers from 0 to 255, written
// without fraction, exponent or sign. `invalid` for anything else, `limit` for a longer array.
common::Result<std::string> export_bytes(const common::Json& reply, const char* invalid, const char* limit);

}  // namespace native_timetable
