#pragma once
// Data a facility streams to the page while an operation runs (download progress). The page names
// a channel when it starts the operation and then fetches from it ("plugin:channel|fetch") until
// the channel says it is closed. A fetch answers {"events": [...], "closed": bool}: at once when
// events are queued, the channel is closed or unknown (the page asks again shortly); otherwise
// it waits for the next event. Nothing runs on a thread while a fetch waits.
#include "common/json.hpp"
#include "desktop/command.hpp"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace desktop {

class ProgressChannels {
public:
    // Starts channel `id` afresh.
    void open(const std::string& id);
    // Queues an event. Consecutive "chunk" events waiting for the same fetch are merged into one
    // with the summed `chunkLength`, so an unread channel stays small whatever the download's size.
    void push(const std::string& id, common::Json event);
    // No more events; the fetch that drains the channel hears "closed" and the channel is dropped.
    void close(const std::string& id);
    void fetch(const std::string& id, std::shared_ptr<Responder> responder);

    // Channel names the page may use: 1 to 128 printable ASCII characters.
    static bool valid_id(const std::string& id);

private:
    struct Channel {
        std::deque<common::Json> events;
        bool closed = false;
        std::shared_ptr<Responder> waiting;
    };
    struct Answer {
        std::shared_ptr<Responder> to;
        common::Json value;
    };
    static Answer drain(Channel& channel, std::shared_ptr<Responder> to);
    void forget_closed(const std::string& id);
    void remember_closed(const std::string& id);

    std::mutex mutex_;
    std::map<std::string, Channel> channels_;
    std::deque<std::string> closed_;  // recently closed channels: a late fetch still hears "closed"
};

}  // namespace desktop
