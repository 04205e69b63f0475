/*
 * Carries progress events from native code to the page by long polling: push() queues events, and
 * fetch() takes the queue or waits for the next event or the close. A mutex guards the channels
 * and the list of recently closed ids. Responders are collected under the lock and resolved after
 * it is released, so a resolve that calls back in does not meet a lock its own thread holds.
 */
#include "desktop/progress_channels.hpp"

#include <algorithm>

namespace desktop {
namespace {

// How many closed ids are remembered; closing a seventeenth pushes out the oldest.
constexpr std::size_t kRememberedClosed = 16;

common::Json batch(common::Json events, bool closed) {
    return common::Json{{"events", std::move(events)}, {"closed", closed}};
}

}  // namespace

// Accepts 1 to 128 visible ASCII characters; spaces, control characters and bytes above 0x7e are
// refused.
bool ProgressChannels::valid_id(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Call with the mutex held. The closed flag is read here, so close() must set it before draining
// or the last batch would not tell the page to stop.
ProgressChannels::Answer ProgressChannels::drain(Channel& channel, std::shared_ptr<Responder> to) {
    common::Json events = common::Json::array();
    for (auto& e : channel.events) events.push_back(std::move(e));
    channel.events.clear();
    return Answer{std::move(to), batch(std::move(events), channel.closed)};
}

void ProgressChannels::forget_closed(const std::string& id) {
    closed_.erase(std::remove(closed_.begin(), closed_.end(), id), closed_.end());
}

// A closed channel that nobody drains is dropped once enough later ones have closed.
void ProgressChannels::remember_closed(const std::string& id) {
    closed_.push_back(id);
    if (closed_.size() <= kRememberedClosed) return;
    auto oldest = channels_.find(closed_.front());
    // The channel may already have been erased by a fetch. If it is still here, its undelivered
    // events are lost, and a later fetch of the id reports it as not closed.
    if (oldest != channels_.end() && oldest->second.closed) channels_.erase(oldest);
    closed_.pop_front();
}

void ProgressChannels::open(const std::string& id) {
    Answer stale;
    {
        std::lock_guard lock(mutex_);
        // Without this, a reopened id would keep its old place in the list, and its next close
        // could be forgotten too early.
        forget_closed(id);
        Channel& channel = channels_[id];
        if (channel.waiting) stale = Answer{std::move(channel.waiting), batch(common::Json::array(), false)};
        // Reopening starts afresh: events still queued from the earlier use are discarded.
        channel = Channel{};
    }
    if (stale.to) stale.to->resolve(stale.value);
}

void ProgressChannels::push(const std::string& id, common::Json event) {
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(id);
        // Events for an unopened or closed channel are dropped, so open() has to come before the
        // first push.
        if (it == channels_.end() || it->second.closed) return;
        Channel& channel = it->second;
        auto is_chunk = [](const common::Json& e) { return e.value("event", "") == "chunk"; };
        // Adjacent chunks merge into one event to keep the queue short: lengths 100 and 50 become
        // 150. Any other event in between prevents merging, which preserves the order.
        if (is_chunk(event) && !channel.events.empty() && is_chunk(channel.events.back()))
            channel.events.back()["chunkLength"] =
                channel.events.back()["chunkLength"].get<std::uint64_t>() + event["chunkLength"].get<std::uint64_t>();
        else
            channel.events.push_back(std::move(event));
        if (channel.waiting) answer = drain(channel, std::move(channel.waiting));
    }
    if (answer.to) answer.to->resolve(answer.value);
}

void ProgressChannels::close(const std::string& id) {
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(id);
        if (it == channels_.end()) return;
        if (it->second.closed) return;
        it->second.closed = true;
        // A waiting fetch takes the final batch and the channel can go. Otherwise it stays, so
        // that a later fetch can still collect what is queued.
        if (it->second.waiting) {
            answer = drain(it->second, std::move(it->second.waiting));
            channels_.erase(it);
        }
        remember_closed(id);
    }
    if (answer.to) answer.to->resolve(answer.value);
}

void ProgressChannels::fetch(const std::string& id, std::shared_ptr<Responder> responder) {
    Answer answer{responder, {}};
    Answer stale;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(id);
        if (it == channels_.end()) {
            bool closed = std::find(closed_.begin(), closed_.end(), id) != closed_.end();
            // Answered at once instead of waiting. A remembered id reports closed, so a fetch
            // arriving after the final batch still learns of the end.
            answer.value = batch(common::Json::array(), closed);
        } else if (!it->second.events.empty() || it->second.closed) {
            answer = drain(it->second, responder);
            if (it->second.closed) channels_.erase(it);
        } else {
            // One waiting fetch per channel: an earlier one is answered empty and replaced.
            if (it->second.waiting) stale = Answer{std::move(it->second.waiting), batch(common::Json::array(), false)};
            it->second.waiting = std::move(responder);
            // The responder is now parked in the channel; clearing this copy keeps it from being
            // resolved below as well.
            answer.to = nullptr;
        }
    }
    if (stale.to) stale.to->resolve(stale.value);
    if (answer.to) answer.to->resolve(answer.value);
}

}  // namespace desktop
