/*
 * Drives ProgressChannels through open, push, fetch and close and checks the batch each fetch is
 * answered with: the queued events plus a closed flag. A fetch on an open channel with nothing
 * queued stays unanswered until a push, a close or a newer fetch settles it. The tests start no
 * thread, so now() is read straight after the call that should settle the responder.
 */
#include "desktop/progress_channels.hpp"
#include "support/recording_responder.hpp"

#include <gtest/gtest.h>

using desktop::ProgressChannels;
using testing_support::RecordingResponder;

namespace {

// Hands back the responder rather than its answer, so a test can keep an unanswered one and look
// at it again after a later push or close.
std::shared_ptr<RecordingResponder> fetch(ProgressChannels& channels, const std::string& id) {
    auto r = std::make_shared<RecordingResponder>();
    channels.fetch(id, r);
    return r;
}

// Goes through text because the events are built as Json while the answers are compared as
// OrderedJson.
common::OrderedJson batch(common::Json events, bool closed) {
    return common::OrderedJson::parse(common::Json{{"events", std::move(events)}, {"closed", closed}}.dump());
}

common::Json chunk(std::uint64_t n) { return {{"event", "chunk"}, {"chunkLength", n}}; }

}  // namespace

TEST(ProgressChannels, DeliversQueuedEventsInOrderThenClosed) {
    ProgressChannels channels;
    channels.open("c1");
    channels.push("c1", {{"event", "started"}, {"contentLength", 10}});
    channels.push("c1", chunk(4));
    channels.push("c1", chunk(6));  // merged with the chunk before it
    channels.push("c1", {{"event", "finished"}});
    channels.close("c1");
    channels.push("c1", chunk(1));  // after close: dropped
    auto first = fetch(channels, "c1")->now();
    ASSERT_TRUE(first);
    // The chunks of 4 and 6 arrive as one chunk of 10, between the two other events; the chunk
    // pushed after the close is absent.
    EXPECT_EQ(first->value, batch(common::Json::array({{{"contentLength", 10}, {"event", "started"}}, chunk(10),
                                                       {{"event", "finished"}}}),
                                  true));
    // The channel is gone, but a late fetch still hears that it closed.
    EXPECT_EQ(fetch(channels, "c1")->now()->value, batch(common::Json::array(), true));
}

TEST(ProgressChannels, AFetchWaitsForTheNextEventOrTheClose) {
    ProgressChannels channels;
    channels.open("c");
    auto waiting = fetch(channels, "c");
    EXPECT_FALSE(waiting->now());
    channels.push("c", chunk(3));
    ASSERT_TRUE(waiting->now());
    EXPECT_EQ(waiting->now()->value, batch(common::Json::array({chunk(3)}), false));

    // The first answer took chunk(3) out of the queue, so this fetch has nothing to return and
    // waits as well.
    auto second = fetch(channels, "c");
    auto third = fetch(channels, "c");  // replaces the second, which is answered empty
    ASSERT_TRUE(second->now());
    EXPECT_EQ(second->now()->value, batch(common::Json::array(), false));
    EXPECT_FALSE(third->now());
    channels.close("c");
    ASSERT_TRUE(third->now());
    EXPECT_EQ(third->now()->value, batch(common::Json::array(), true));
}

TEST(ProgressChannels, UnknownChannelsAnswerAtOnceAndReopeningStartsAfresh) {
    ProgressChannels channels;
    // A channel that was never opened answers closed = false, unlike one that was closed.
    EXPECT_EQ(fetch(channels, "never")->now()->value, batch(common::Json::array(), false));
    channels.push("never", chunk(1));  // no channel: nothing is kept
    EXPECT_EQ(fetch(channels, "never")->now()->value, batch(common::Json::array(), false));

    channels.open("again");
    channels.push("again", chunk(1));
    channels.close("again");
    channels.open("again");
    // Reopening discards both the leftover chunk and the closed mark; either one would have
    // answered this fetch at once.
    EXPECT_FALSE(fetch(channels, "again")->now());
}

TEST(ProgressChannels, ForgetsClosedChannelsNobodyReads) {
    ProgressChannels channels;
    // The 40 closed channels are more than are remembered. The test fixes no exact limit, just
    // that the first is forgotten and the last is not.
    for (int i = 0; i < 40; ++i) {
        std::string id = "c" + std::to_string(i);
        channels.open(id);
        channels.push(id, chunk(1));
        channels.close(id);
    }
    // The oldest unread one has been dropped; a recent one still holds its events.
    EXPECT_EQ(fetch(channels, "c0")->now()->value, batch(common::Json::array(), false));
    EXPECT_EQ(fetch(channels, "c39")->now()->value, batch(common::Json::array({chunk(1)}), true));
}

TEST(ProgressChannels, ChannelNames) {
    // The longest accepted id has 128 characters; 129, an empty id, a space, a line break and a
    // non-ASCII letter are refused.
    EXPECT_TRUE(ProgressChannels::valid_id("6f1c2a7e-4b1d-4c1e-9a53-0d8c2b7e5f10"));
    EXPECT_TRUE(ProgressChannels::valid_id(std::string(128, 'a')));
    for (const std::string& bad : {std::string(), std::string(129, 'a'), std::string("a b"), std::string("a\nb"),
                                   std::string("đ")})
        EXPECT_FALSE(ProgressChannels::valid_id(bad)) << bad;
}
