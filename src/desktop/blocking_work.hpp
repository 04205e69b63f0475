#pragma once
// How the storage-side command bodies hand their file and dialog work to the blocking pool and
// turn what comes back into the command's reply.
#include "common/blocking_pool.hpp"
#include "common/json.hpp"
#include "desktop/reply.hpp"
#include "storage/error.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace desktop {

// Runs `work` (answering storage::Result<T>) on the blocking pool and waits. When the work ends
// abnormally instead of answering, the command answers `code` with the fixed `message` if it has
// one, else with the failure's own text.
template <typename T, typename F>
storage::Result<T> on_blocking_pool(F work, const char* code, std::optional<std::string> message = std::nullopt) {
    try {
        return common::spawn_blocking(std::move(work)).get();
    } catch (const std::exception& e) {
        return storage::StoreError{code, message.value_or(e.what())};
    } catch (...) {
        return storage::StoreError{code, message.value_or("the blocking task ended abnormally")};
    }
}

// A JSON answer, or the record rejection.
template <typename J>
Reply json_answer(storage::Result<J> result) {
    if (const storage::StoreError* error = storage::error_of(result)) return record_rejection(*error);
    return common::OrderedJson(std::get<J>(std::move(result)));
}

// Unit results of the blocking work travel as JSON null.
inline storage::Result<common::Json> as_null(storage::Status status) {
    if (status) return *status;
    return common::Json(nullptr);
}

}  // namespace desktop
