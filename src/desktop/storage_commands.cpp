#include "desktop/storage_commands.hpp"

#include "common/blocking_pool.hpp"
#include "desktop/native_state.hpp"
#include "resources/cache.hpp"
#include "storage/designs.hpp"

#include <exception>
#include <optional>

namespace desktop {
namespace {

using storage::StoreError;

// Runs `work` (answering storage::Result<T>) on the blocking pool and waits. When the work ends
// abnormally instead of answering, the command answers `code` with the fixed `message` if it has
// one, else with the failure's own text.
template <typename T, typename F>
storage::Result<T> on_blocking_pool(F work, const char* code, std::optional<std::string> message = std::nullopt) {
    try {
        return common::spawn_blocking(std::move(work)).get();
    } catch (const std::exception& e) {
        return StoreError{code, message.value_or(e.what())};
    } catch (...) {
        return StoreError{code, message.value_or("the blocking task ended abnormally")};
    }
}

Reply json_answer(storage::Result<common::Json> result) {
    if (const StoreError* error = storage::error_of(result)) return record_rejection(*error);
    return common::OrderedJson(std::get<common::Json>(std::move(result)));
}

// Unit results of the blocking work travel as JSON null.
storage::Result<common::Json> as_null(storage::Status status) {
    if (status) return *status;
    return common::Json(nullptr);
}

}  // namespace

Reply checkpoint_design_command(CommandContext& context) {
    common::Json record = context.args().required<common::Json>("record");
    auto state = context.state<NativeState>();
    return json_answer(on_blocking_pool<common::Json>(
        [&] { return storage::checkpoint_design(*state, record); }, storage::codes::kWriteFailed));
}

Reply list_designs_command(CommandContext& context) {
    auto state = context.state<NativeState>();
    return json_answer(
        on_blocking_pool<common::Json>([&] { return storage::list_designs(*state); }, storage::codes::kReadFailed));
}

Reply load_design_command(CommandContext& context) {
    std::string kind = context.args().required<std::string>("kind");
    std::string id = context.args().required<std::string>("id");
    auto state = context.state<NativeState>();
    return json_answer(on_blocking_pool<common::Json>([&] { return storage::load_design(*state, kind, id); },
                                                      storage::codes::kReadFailed));
}

Reply read_resource_cache_command(CommandContext& context) {
    std::string hash = context.args().required<std::string>("hash");
    auto state = context.state<NativeState>();
    storage::Result<std::string> blob =
        on_blocking_pool<std::string>([&] { return resources::read_resource_cache(*state, hash); },
                                      storage::codes::kWriteFailed, storage::kStateUnavailable);
    if (const StoreError* error = storage::error_of(blob)) return record_rejection(*error);
    return Bytes{std::get<std::string>(std::move(blob))};
}

Reply write_resource_cache_command(CommandContext& context) {
    storage::Result<std::string> hash = resources::check_write_request(context.headers(), context.raw_body());
    if (const StoreError* error = storage::error_of(hash)) return record_rejection(*error);
    auto state = context.state<NativeState>();
    const std::string* body = context.raw_body();
    return json_answer(on_blocking_pool<common::Json>(
        [&] { return as_null(resources::write_resource_cache(*state, std::get<std::string>(hash), *body)); },
        storage::codes::kWriteFailed, storage::kStateUnavailable));
}

}  // namespace desktop
