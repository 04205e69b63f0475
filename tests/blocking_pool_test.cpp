#include "common/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>

TEST(FixedPool, RunsAsManyJobsAtOnceAsItHasThreads) {
    common::FixedPool pool(3);
    EXPECT_EQ(pool.size(), 3u);
    // Each job waits for the other two: this finishes only if all three run at the same time.
    std::latch all_running(3);
    std::latch done(3);
    for (int i = 0; i < 3; ++i)
        pool.post([&] {
            all_running.arrive_and_wait();
            done.count_down();
        });
    done.wait();
}

TEST(FixedPool, AThrowingJobDoesNotTakeItsThreadDown) {
    common::FixedPool pool(1);
    pool.post([] { throw std::runtime_error("stray"); });
    std::promise<int> after;
    pool.post([&] { after.set_value(7); });
    EXPECT_EQ(after.get_future().get(), 7);
}

TEST(SpawnBlocking, YieldsTheAnswerOrTheJoinFailure) {
    EXPECT_EQ(common::spawn_blocking([] { return 6 * 7; }).get(), 42);
    auto failed = common::spawn_blocking([]() -> std::string { throw std::runtime_error("closure ended"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
    // A task on the runtime may wait for blocking work without tying up the blocking pool.
    std::promise<int> answer;
    common::spawn_task([&] { answer.set_value(common::spawn_blocking([] { return 5; }).get()); });
    EXPECT_EQ(answer.get_future().get(), 5);
}
