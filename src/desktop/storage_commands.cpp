/*
 * Answers the page's calls to the design store and the resource cache. Each command takes its
 * input from the context on the calling thread, looks up the shared NativeState, and hands the
 * file work to the blocking pool as a lambda. The command waits for the result, then turns it into
 * a JSON answer, raw bytes or a rejection.
 */
#include "desktop/storage_commands.hpp"

#include "desktop/blocking_work.hpp"
#include "desktop/native_state.hpp"
#include "resources/cache.hpp"
#include "storage/designs.hpp"

namespace desktop {

using storage::StoreError;

Reply checkpoint_design_command(CommandContext& context) {
    common::Json record = context.args().required<common::Json>("record");
    auto state = context.state<NativeState>();
    // The lambda captures locals by reference, which holds only because the call waits until the
    // work is done; work that outlived this frame would read dead variables.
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
    // The error is taken out before std::get, which would throw if the variant held a StoreError.
    if (const StoreError* error = storage::error_of(blob)) return record_rejection(*error);
    return Bytes{std::get<std::string>(std::move(blob))};
}

Reply write_resource_cache_command(CommandContext& context) {
    // Headers and body are checked before the state is looked up or a pool thread is used, so a
    // refused request does no file work. On success the result holds the hash under which the blob
    // is written.
    storage::Result<std::string> hash = resources::check_write_request(context.headers(), context.raw_body());
    if (const StoreError* error = storage::error_of(hash)) return record_rejection(*error);
    auto state = context.state<NativeState>();
    // Only the pointer is kept, so a large blob is not copied for the pool; the context owns the
    // bytes during the wait.
    const std::string* body = context.raw_body();
    return json_answer(on_blocking_pool<common::Json>(
        [&] { return as_null(resources::write_resource_cache(*state, std::get<std::string>(hash), *body)); },
        storage::codes::kWriteFailed, storage::kStateUnavailable));
}

}  // namespace desktop
