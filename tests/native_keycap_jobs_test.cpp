// The feature's one job slot: admission, the guard, and the cancel.
#include "native_keycap/jobs.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using native_keycap::Context;
using native_keycap::KeycapState;

// Holds hex letters on purpose: its upper-case form is the same UUID but a different string, which
// the cancel test relies on.
constexpr const char* kId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* kOtherId = "11111111-2222-4333-8444-555555555555";

// Succeeds at once and ignores both arguments, so any error seen with it comes from run itself.
fonts::Result<keycap::Output> empty_output(const common::CancelFlag&, const Context&) { return keycap::Output{}; }

// The lock lasts only for this expression, so the answer is a snapshot and the caller can lock
// again straight away.
bool slot_empty(KeycapState& state) { return !*state.job->lock(); }

// A job that holds the slot until the test lets it go, then answers the cancelled message if
// its flag was set meanwhile.
class HeldJob {
public:
    // Returns only once the work has begun on its own thread, so the slot is already claimed when
    // the test goes on. The slot must be free and the id valid: if run refused, the work would
    // never start and this wait would not end.
    HeldJob(KeycapState& state, std::string id, native_keycap::ContextMaker contexts = {}) {
        answer_ = std::async(std::launch::async, [this, &state, id, contexts] {
            return native_keycap::run(
                state, id,
                [this](const common::CancelFlag& cancel, const Context&) -> fonts::Result<keycap::Output> {
                    started_.set_value();
                    release_.get_future().wait();
                    // Read after the release, so a cancel made at any time before finish() is
                    // seen. Relaxed order is enough because the promise already orders the two
                    // threads.
                    if (cancel->load(std::memory_order_relaxed)) return fonts::fail(keycap::kCancelled);
                    return keycap::Output{};
                },
                contexts);
        });
        started_.get_future().wait();
    }
    // Call it exactly once before the object goes away. A second set_value throws, and without the
    // first the destructor of answer_ would wait for a job that nobody releases.
    fonts::Result<keycap::Output> finish() {
        release_.set_value();
        return answer_.get();
    }

private:
    std::promise<void> started_, release_;
    // Declared last so that it is destroyed first: its destructor waits for the thread, which
    // still uses the promises above.
    std::future<fonts::Result<keycap::Output>> answer_;
};

TEST(KeycapJobs, TheUsualUuidFormsAreAcceptedAndOthersRefusedWithoutTouchingTheSlot) {
    KeycapState state;
    for (const char* id : {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                           "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}",
                           "urn:uuid:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}) {
        EXPECT_TRUE(native_keycap::run(state, id, empty_output).ok()) << id;
        EXPECT_TRUE(slot_empty(state)) << id;
    }
    // With the slot taken, a valid id would be answered with kBusy, so kBadJobId below shows that
    // the identifier is checked before the slot.
    HeldJob running(state, kOtherId);
    for (const char* id : {"", "job-1", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", "g a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                           " 0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}) {
        auto answer = native_keycap::run(state, id, empty_output);
        ASSERT_FALSE(answer.ok()) << id;
        EXPECT_EQ(answer.error(), native_keycap::kBadJobId) << id;
    }
    EXPECT_EQ((*state.job->lock())->job_id, kOtherId);
    EXPECT_TRUE(running.finish().ok());
}

TEST(KeycapJobs, ASecondBuildIsRefusedAtOnceEvenUnderTheSameIdAndTheRunningOneFinishes) {
    KeycapState state;
    HeldJob running(state, kId);
    // The same id is no way in: one running job blocks every claim, whoever asks.
    for (const char* id : {kId, kOtherId}) {
        auto answer = native_keycap::run(state, id, empty_output);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), native_keycap::kBusy);
    }
    EXPECT_TRUE(running.finish().ok());
    EXPECT_TRUE(slot_empty(state));
    EXPECT_TRUE(native_keycap::run(state, kOtherId, empty_output).ok());
}

TEST(KeycapJobs, CancelReachesOnlyTheIdenticalIdentifier) {
    KeycapState state;
    int context_cancels = 0;
    // A stand-in handle (the type is only declared here); only the cancel hook is watched.
    static char stand_in;
    // The first function makes the job's context and the second is called when the job is
    // cancelled. The pointer does not lead to a real context, so the hook must not read through
    // it, and the deleter does nothing because the storage is static.
    native_keycap::ContextMaker contexts{
        [] { return Context(reinterpret_cast<solid::ExecutionContext*>(&stand_in), [](solid::ExecutionContext*) {}); },
        [&](solid::ExecutionContext&) { ++context_cancels; }};
    const std::string upper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    HeldJob running(state, kId, contexts);
    // run would accept the upper-case form as a valid id, yet cancel compares the text as given.
    // No error comes back whether or not a job matched, so only the flag and the counter below
    // tell the two apart.
    for (const std::string& other : {upper, std::string(kOtherId), std::string("not a uuid"), std::string()})
        EXPECT_FALSE(native_keycap::cancel(state, other)) << other;
    EXPECT_FALSE((*state.job->lock())->cancel->load());
    EXPECT_EQ(context_cancels, 0);

    EXPECT_FALSE(native_keycap::cancel(state, kId));
    EXPECT_FALSE(native_keycap::cancel(state, kId));  // twice: still null
    EXPECT_TRUE((*state.job->lock())->cancel->load());
    // The hook runs on each matching call, not just on the one that first sets the flag.
    EXPECT_EQ(context_cancels, 2);

    auto answer = running.finish();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), keycap::kCancelled);
    EXPECT_TRUE(slot_empty(state));
    EXPECT_FALSE(native_keycap::cancel(state, kId));  // nothing running
    // Every job gets a fresh flag: the next one starts uncancelled.
    auto next = native_keycap::run(state, kId, [](const common::CancelFlag& cancel, const Context&)
                                                   -> fonts::Result<keycap::Output> {
        if (cancel->load()) return fonts::fail(keycap::kCancelled);
        return keycap::Output{};
    });
    EXPECT_TRUE(next.ok());
}

TEST(KeycapJobs, ErrorsAndAbnormalEndsFreeTheSlot) {
    KeycapState state;
    auto failed = native_keycap::run(state, kId, [](const common::CancelFlag&, const Context&)
                                                     -> fonts::Result<keycap::Output> { return fonts::fail("x"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "x");
    EXPECT_TRUE(slot_empty(state));

    // An exception does not leave run: it is turned into the fixed kInterrupted answer, and its
    // own text is not passed on.
    auto thrown = native_keycap::run(state, kId, [](const common::CancelFlag&, const Context&)
                                                     -> fonts::Result<keycap::Output> {
        throw std::runtime_error("fault");
    });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error(), native_keycap::kInterrupted);
    // Freed before the answer came back, so the next build is accepted at once.
    EXPECT_TRUE(slot_empty(state));
    EXPECT_TRUE(native_keycap::run(state, kId, empty_output).ok());
}

// Here cancel does return an error, unlike a cancel that finds no matching job, so a caller can
// tell a broken slot from an idle one.
TEST(KeycapJobs, APoisonedSlotRefusesBuildsAndCancels) {
    KeycapState state;
    state.job->lock().poison();
    auto answer = native_keycap::run(state, kId, empty_output);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), native_keycap::kUnavailable);
    EXPECT_EQ(native_keycap::cancel(state, kId), std::optional<std::string>(native_keycap::kUnavailable));
    // The identifier check still comes first.
    EXPECT_EQ(native_keycap::run(state, "x", empty_output).error(), native_keycap::kBadJobId);
}

TEST(KeycapJobs, AGuardFreesOnlyItsOwnClaim) {
    KeycapState state;
    // Claims without running anything, so the slot stays taken for as long as the guard inside
    // `claimed` holds it.
    auto claimed = native_keycap::claim(state.job, kId);
    ASSERT_TRUE(std::holds_alternative<native_keycap::Claimed>(claimed));
    {
        // A refused claim under the same identifier must not free the running job's slot.
        auto refused = native_keycap::claim(state.job, kId);
        ASSERT_EQ(std::get<std::string>(refused), native_keycap::kBusy);
    }
    EXPECT_FALSE(slot_empty(state));
    { native_keycap::Guard stranger(kOtherId, state.job); stranger.arm(); }
    // The armed guard just destroyed carried another id than the one in the slot, so it left the
    // claim alone.
    EXPECT_FALSE(slot_empty(state));
    { auto moved = std::move(std::get<native_keycap::Claimed>(claimed).guard); }
    // The claim travels with the move: `moved` freed the slot at the end of its block, although
    // `claimed` itself is still alive.
    EXPECT_TRUE(slot_empty(state));
}

}  // namespace
