// The job slot the timetable and text builders share, its guard and cancel, the run on the
// blocking pool, the scope key (against sha256sum of its byte layout), and what a run does to the
// cached script session.
#include "common/job_slot.hpp"
#include "native_timetable/jobs.hpp"
#include "native_timetable/scope.hpp"
#include "native_timetable/script_run.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using common::ClaimedSlot;
using common::JobSlot;

ClaimedSlot claim_ok(const JobSlot& slot, const std::string& id) {
    auto claimed = common::claim_slot(slot, id, "busy");
    if (auto* refusal = std::get_if<std::string>(&claimed)) throw std::runtime_error("refused: " + *refusal);
    return std::get<ClaimedSlot>(std::move(claimed));
}

std::optional<std::string> held_id(const JobSlot& slot) {
    auto lock = slot->lock();
    if (!lock->has_value()) return std::nullopt;
    return (*lock)->job_id;
}

TEST(JobSlot, OneJobAtATimeFreedOnlyByItsOwnGuard) {
    JobSlot slot = common::make_job_slot();
    {
        ClaimedSlot first = claim_ok(slot, "job-1");
        EXPECT_EQ(held_id(slot), "job-1");
        // Refused claims, the running job's own identifier included, leave the slot as it was.
        for (const char* id : {"job-2", "job-1"}) {
            auto refused = common::claim_slot(slot, id, "busy");
            ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << id;
            EXPECT_EQ(std::get<std::string>(refused), "busy");
            EXPECT_EQ(held_id(slot), "job-1") << id;
        }
        // A guard whose job no longer holds the slot leaves the new holder alone.
        common::SlotGuard stale("job-0", slot);
        stale.arm();
    }
    EXPECT_EQ(held_id(slot), std::nullopt);
    ClaimedSlot again = claim_ok(slot, "job-3");
    EXPECT_FALSE(again.cancel->load()) << "a new job got a used flag";
}

TEST(JobSlot, CancelReachesOnlyTheIdenticalIdentifier) {
    JobSlot slot = common::make_job_slot();
    ClaimedSlot job = claim_ok(slot, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    for (const char* other : {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "", "x"}) {
        EXPECT_TRUE(common::cancel_in_slot(*slot, other));
        EXPECT_FALSE(job.cancel->load()) << other;
    }
    EXPECT_TRUE(common::cancel_in_slot(*slot, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    EXPECT_TRUE(job.cancel->load());
    EXPECT_EQ(native_timetable::check(job.cancel), "Đã hủy dựng thời khóa biểu.");
    EXPECT_TRUE(held_id(slot)) << "a cancel emptied the slot";
}

// A build's arguments are read on a task while its cancel is answered on the main thread, so the
// cancel can come first; the job must then start cancelled. A cancel of a job that has already
// run must not reach a later job of the same identifier (an export takes over its build's).
TEST(JobSlot, ACancelThatOvertakesItsJobCancelsItWhenItStarts) {
    JobSlot slot = common::make_job_slot();
    EXPECT_TRUE(common::cancel_in_slot(*slot, "early"));
    EXPECT_EQ(held_id(slot), std::nullopt) << "a cancel claimed the slot";
    {
        ClaimedSlot job = claim_ok(slot, "early");
        EXPECT_TRUE(job.cancel->load()) << "the cancel sent before the claim was lost";
    }
    // Remembered until that job starts, once: the same identifier starts clean the next time.
    EXPECT_FALSE(claim_ok(slot, "early").cancel->load());

    // A late cancel, after the job has ended, is not kept for the next job of that identifier.
    { ClaimedSlot build = claim_ok(slot, "build"); }
    EXPECT_TRUE(common::cancel_in_slot(*slot, "build"));
    EXPECT_FALSE(claim_ok(slot, "build").cancel->load());

    // While another job runs, a cancel of one on its way is kept for it and leaves the runner be.
    {
        ClaimedSlot runner = claim_ok(slot, "runner");
        EXPECT_TRUE(common::cancel_in_slot(*slot, "next"));
        EXPECT_FALSE(runner.cancel->load());
    }
    EXPECT_TRUE(claim_ok(slot, "next").cancel->load());

    // The memory is bounded: the oldest of the identifiers whose job never came is forgotten.
    const std::size_t kept = common::SlotContent::kRemembered;
    for (std::size_t i = 0; i <= kept; ++i) EXPECT_TRUE(common::cancel_in_slot(*slot, "never-" + std::to_string(i)));
    EXPECT_FALSE(claim_ok(slot, "never-0").cancel->load());
    EXPECT_TRUE(claim_ok(slot, "never-1").cancel->load());
    EXPECT_TRUE(claim_ok(slot, "never-" + std::to_string(kept)).cancel->load());
}

TEST(JobSlot, APoisonedSlotIsBusyForClaimsAndUnavailableForCancels) {
    JobSlot slot = common::make_job_slot();
    slot->lock().poison();
    auto refused = common::claim_slot(slot, "job", "busy");
    EXPECT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_FALSE(common::cancel_in_slot(*slot, "job"));
}

TEST(JobSlot, TheSlotIsFreeBeforeTheAnswerHoweverTheJobEnds) {
    JobSlot slot = common::make_job_slot();
    common::Result<int> answered = common::run_claimed<int>(
        claim_ok(slot, "a"),
        [&slot](const common::CancelFlag&) -> common::Result<int> {
            EXPECT_EQ(held_id(slot), "a");
            return 7;
        },
        "interrupted");
    EXPECT_EQ(*answered, 7);
    EXPECT_EQ(held_id(slot), std::nullopt);

    common::Result<int> thrown = common::run_claimed<int>(
        claim_ok(slot, "b"), [](const common::CancelFlag&) -> common::Result<int> { throw std::runtime_error("x"); },
        "interrupted");
    EXPECT_EQ(thrown.error(), "interrupted");
    EXPECT_EQ(held_id(slot), std::nullopt);
}

// ---- scope key ----

std::string sha256sum(const testing_support::TempDir& dir, const std::string& bytes) {
    testing_support::write_file(dir / "layout.bin", bytes);
    auto out = test_support::run_capture({"sha256sum", (dir / "layout.bin").string()});
    return out ? out->substr(0, 64) : "sha256sum failed";
}

TEST(ScopeKey, IsTheDigestOfAddressTokenAndProjectAsReceived) {
    testing_support::TempDir dir;
    const std::string id = "11111111-2222-4333-8444-555555555555";
    struct Case {
        const char* what;
        std::string url, token, project;
        std::string layout;  // the bytes the key is the digest of
    };
    const std::string z(1, '\0');
    const Case cases[] = {
        {"three trailing slashes trimmed", "https://a.example///", "t", id, "https://a.example" + z + "t" + z + id},
        {"no slash to trim", "https://a.example", "t", id, "https://a.example" + z + "t" + z + id},
        {"a slash before a blank stays", "https://a.example/ ", "t", id, "https://a.example/ " + z + "t" + z + id},
        {"a backslash stays", "https://a.example\\", "t", id, "https://a.example\\" + z + "t" + z + id},
        {"an empty token keeps its separator", "u", "", id, "u" + z + z + id},
        {"only slashes", "///", "t", id, z + "t" + z + id},
        {"upper case, as received", "u", "t", "11111111-2222-4333-8444-55555555555A",
         "u" + z + "t" + z + "11111111-2222-4333-8444-55555555555A"},
        {"no hyphens", "u", "t", "11111111222243338444555555555555", "u" + z + "t" + z + "11111111222243338444555555555555"},
        {"braces", "u", "t", "{" + id + "}", "u" + z + "t" + z + "{" + id + "}"},
        {"URN", "u", "t", "urn:uuid:" + id, "u" + z + "t" + z + "urn:uuid:" + id},
    };
    for (const Case& c : cases) {
        common::Result<std::string> key = native_timetable::scope({c.url, c.token}, c.project);
        ASSERT_TRUE(key) << c.what;
        EXPECT_EQ(*key, sha256sum(dir, c.layout)) << c.what;
    }
    EXPECT_NE(*native_timetable::scope({"u", "t"}, id), *native_timetable::scope({"u", "t"}, "{" + id + "}"));
    for (const char* bad : {"", "project-1", "11111111-2222-4333-8444-55555555555", "{11111111222243338444555555555555"})
        EXPECT_EQ(native_timetable::scope({"u", "t"}, bad).error(), "Mã thiết kế không hợp lệ.") << bad;
}

// ---- the cached session around one run ----

struct FakeSession {
    common::Result<int> answer;
    bool marked;
    bool interrupted() const { return marked; }
};

TEST(CachedSession, IsDroppedAfterAFailedOrInterruptedRun) {
    struct Case {
        const char* what;
        common::Result<int> answer;
        bool marked;  // the host marks the session interrupted during the run
        bool dropped;
    };
    const Case cases[] = {
        {"a run that answers", 1, false, false},
        {"a run that fails", common::fail("Bảng hỏng"), false, true},
        {"a run cancelled as it answered", 1, true, true},
        {"a run that failed when cancelled", common::fail("Đã hủy"), true, true},
    };
    for (const Case& c : cases) {
        auto session = std::make_unique<FakeSession>(FakeSession{common::fail("unused"), false});
        auto [answer, dropped] = native_timetable::run_cached(session, [&](FakeSession& s) {
            s.marked = c.marked;
            return c.answer;
        });
        EXPECT_EQ(answer.ok(), c.answer.ok()) << c.what;
        EXPECT_EQ(dropped, c.dropped) << c.what;
        EXPECT_EQ(session == nullptr, c.dropped) << c.what;
    }
}

}  // namespace
