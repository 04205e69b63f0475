#pragma once
// The pieces every timetable and text command shares: the scope key that a builder's cache
// belongs to (one service connection and one design), the slot guard, the cancel check and the
// release of a cache.
#include "common/job_slot.hpp"
#include "common/result.hpp"
#include "native_image/connection.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace native_timetable {

inline constexpr const char* kBadProjectId = "Mã thiết kế không hợp lệ.";
inline constexpr const char* kCancelled = "Đã hủy dựng thời khóa biểu.";

using Guard = common::SlotGuard;

// The lower-case hex SHA-256 of the address without its trailing slashes, 0x00, the token, 0x00
// and the project identifier exactly as received; refused when the identifier is not a UUID.
common::Result<std::string> scope(const native_image::Connection& connection, std::string_view project_id);

// Nothing while the flag is clear, else the cancelled sentence.
std::optional<std::string> check(const common::CancelFlag& cancel);

// Empties `cache` when it holds the work of the scope of `connection` and `project_id`, on the
// blocking pool and without claiming the job slot: it waits for a running build or export to let
// the cache go. A cache of another scope is left as it is. `unavailable` answers a poisoned cache
// lock, `interrupted` a job that ended abnormally.
template <typename Cache>
std::optional<std::string> release_scope(const common::SharedCell<Cache>& cache,
                                         const native_image::Connection& connection, std::string_view project_id,
                                         const char* unavailable, const char* interrupted) {
    common::Result<std::string> scope_key = scope(connection, project_id);
    if (!scope_key) return scope_key.error();
    common::Result<bool> released = common::run_unclaimed<bool>(
        [cache, key = *scope_key, unavailable]() -> common::Result<bool> {
            auto lock = cache->lock();
            if (lock.poisoned()) return common::fail(unavailable);
            if (lock->scope == key) lock->reset();
            return true;
        },
        interrupted);
    if (!released) return released.error();
    return std::nullopt;
}

}  // namespace native_timetable
