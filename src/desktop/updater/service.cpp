/*
 * Runs update checks, downloads and installs on the blocking pool and answers each page command
 * through its responder. A check that finds an offer stores it in a Handle under a new number, and
 * later commands find it by that number; a download leaves the verified bytes in the handle and an
 * install consumes them. A short lock guards the map of handles, while the lock inside a handle is
 * held for a whole operation on it. Pool tasks hold State by shared pointer, so it stays alive
 * after the service is gone.
 */
#include "desktop/updater/service.hpp"

#include "common/blocking_pool.hpp"
#include "common/guarded.hpp"
#include "desktop/args.hpp"

#include <map>
#include <mutex>

namespace desktop::updater {

struct UpdaterService::State {
    struct Handle {
        Offer offer;
        std::mutex busy;                     // one download or install at a time per update
        std::optional<std::string> package;  // verified bytes, until installed or released
    };

    State(UpdaterSettings s, ProgressChannels& c) : settings(std::move(s)), channels(c) {}

    const UpdaterSettings settings;
    // Only a reference: the channels have to outlive the running tasks as well as the service.
    ProgressChannels& channels;
    std::mutex handles_mutex;
    std::map<std::uint64_t, std::shared_ptr<Handle>> handles;
    // Only goes up, so a released number is not handed out again and a late call that uses it
    // finds nothing.
    std::uint64_t next_rid = 1;
    std::mutex install_mutex;  // the executable is replaced by one install at a time

    // The shared pointer is copied under the lock, so the handle stays valid for the caller even
    // when release() erases it from the map a moment later.
    std::shared_ptr<Handle> find(std::uint64_t rid) {
        std::lock_guard lock(handles_mutex);
        auto it = handles.find(rid);
        return it == handles.end() ? nullptr : it->second;
    }
};

namespace {

// 600000 ms; the message in read_timeout() states the same limit, so the two change together.
constexpr long kMaxTimeoutMs = 10 * 60 * 1000;

common::Json handle_json(std::uint64_t rid, const UpdaterSettings& settings, const Offer& offer) {
    return common::Json{{"rid", rid},
                        {"version", offer.release.version},
                        {"currentVersion", settings.current_version},
                        {"date", offer.release.date},
                        {"notes", offer.release.notes},
                        {"rawJson", offer.release.raw}};
}

// Returns the complaint, or nothing when `out` can be used. `out` is already written when the
// range test refuses the value, so it must not be read after a complaint.
std::optional<std::string> read_timeout(const common::Json& value, std::int64_t& out) {
    if (!value.is_number_integer()) return "expected an integer number of milliseconds";
    out = value.get<std::int64_t>();
    if (out < 1 || out > kMaxTimeoutMs) return "the time-out must lie between 1 and 600000 ms";
    return std::nullopt;
}

std::optional<std::string> read_channel(const common::Json& value, std::string& out) {
    if (!value.is_string() || !ProgressChannels::valid_id(value.get<std::string>()))
        return "expected a channel name of 1 to 128 printable characters";
    out = value.get<std::string>();
    return std::nullopt;
}

}  // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, ProgressChannels& channels)
    : state_(std::make_shared<State>(std::move(settings), channels)) {}

UpdaterService::~UpdaterService() = default;

void UpdaterService::check(const CommandCall& call) {
    std::int64_t timeout = kDefaultCheckTimeoutMs;
    try {
        timeout = Args(call.name, call.args).optional_with<std::int64_t>("timeout", read_timeout).value_or(timeout);
    } catch (const ArgsError& e) {
        return call.responder->reject(e.text);
    }
    // The task runs after this function may have returned, so it takes copies of the state pointer
    // and the responder instead of touching `call` or `this`.
    common::spawn_blocking([state = state_, responder = call.responder, timeout] {
        auto outcome = updater::check(state->settings, static_cast<long>(timeout));
        if (auto* failure = std::get_if<Failure>(&outcome)) return responder->reject(failure->reason);
        auto& offer = std::get<std::optional<Offer>>(outcome);
        // Having nothing newer is a successful answer of null, not a rejection.
        if (!offer) return responder->resolve(nullptr);
        auto handle = std::make_shared<State::Handle>();
        handle->offer = std::move(*offer);
        std::uint64_t rid;
        {
            // The handle enters the map before the page learns its number, so a download requested
            // at once will find it. The lock is gone again before the responder runs.
            std::lock_guard lock(state->handles_mutex);
            rid = state->next_rid++;
            state->handles[rid] = handle;
        }
        responder->resolve(handle_json(rid, state->settings, handle->offer));
    });
}

void UpdaterService::download(const CommandCall& call) { start(call, true, false); }
void UpdaterService::install(const CommandCall& call) { start(call, false, true); }
void UpdaterService::download_and_install(const CommandCall& call) { start(call, true, true); }

// The common body of the three commands: `fetch` downloads, `put_in_place` installs. With both
// set, the two steps run under one hold of the handle's lock, so no other call can get in between.
void UpdaterService::start(const CommandCall& call, bool fetch, bool put_in_place) {
    std::uint64_t rid = 0;
    std::string channel;
    try {
        Args args(call.name, call.args);
        rid = args.required<std::uint64_t>("rid");
        // An empty name stands for a call without progress, and each use of the channel below
        // tests for that.
        if (fetch) channel = args.optional_with<std::string>("onEvent", read_channel).value_or("");
    } catch (const ArgsError& e) {
        return call.responder->reject(e.text);
    }
    // Opened here, before anything can fail, so that the page's fetches always end.
    if (!channel.empty()) state_->channels.open(channel);
    common::spawn_blocking([state = state_, responder = call.responder, rid, channel, fetch, put_in_place] {
        // Declared before `handle` and so destroyed after it. settle() releases the lock first,
        // which matters when this task holds the last reference and the mutex goes away with the
        // handle.
        std::unique_lock<std::mutex> busy;
        // The update is free again before the page hears the answer, so its next call finds it idle.
        auto settle = [&](std::optional<std::string> failure) {
            if (busy.owns_lock()) busy.unlock();
            if (!channel.empty()) state->channels.close(channel);
            if (failure) return responder->reject(*failure);
            responder->resolve(nullptr);
        };
        std::shared_ptr<State::Handle> handle = state->find(rid);
        if (!handle) return settle("no update with resource number " + std::to_string(rid));
        // A second call on the same update is refused at once rather than blocking a pool thread
        // until the first one ends.
        busy = std::unique_lock(handle->busy, std::try_to_lock);
        if (!busy.owns_lock()) return settle(std::string("the update is already being downloaded or installed"));

        if (fetch) {
            auto push = [&](common::Json event) {
                if (!channel.empty()) state->channels.push(channel, std::move(event));
            };
            DownloadEvents events{
                [&](std::optional<std::uint64_t> total) {
                    push({{"event", "started"}, {"contentLength", total ? common::Json(*total) : common::Json()}});
                },
                [&](std::size_t n) { push({{"event", "chunk"}, {"chunkLength", n}}); },
                [&] { push({{"event", "finished"}}); }};
            // An earlier package goes before the new fetch begins, so after a failed download an
            // install is refused instead of using the old bytes.
            handle->package.reset();
            auto got = updater::download(state->settings, handle->offer, events);
            if (auto* failure = std::get_if<Failure>(&got)) return settle(failure->reason);
            handle->package = std::move(std::get<std::string>(got));
        }
        if (put_in_place) {
            if (!handle->package) return settle(std::string("the update has not been downloaded"));
            // The handle's own lock does not keep two different updates apart; this one makes
            // their installs wait for each other.
            std::lock_guard installing(state->install_mutex);
            // On failure the package stays in the handle, so the page can try the install again
            // without a new download. After a success it is dropped, and another install is told
            // that nothing has been downloaded.
            if (auto failure = updater::install(state->settings, *handle->package)) return settle(failure->reason);
            handle->package.reset();
        }
        settle(std::nullopt);
    });
}

void UpdaterService::release(const CommandCall& call) {
    std::uint64_t rid = 0;
    try {
        rid = Args(call.name, call.args).required<std::uint64_t>("rid");
    } catch (const ArgsError& e) {
        return call.responder->reject(e.text);
    }
    // A download still running keeps its own reference; its bytes go when it ends.
    {
        std::lock_guard lock(state_->handles_mutex);
        // Erasing an unknown number does nothing, so a repeated release is also answered with
        // null.
        state_->handles.erase(rid);
    }
    call.responder->resolve(nullptr);
}

}  // namespace desktop::updater
