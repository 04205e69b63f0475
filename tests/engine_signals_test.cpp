/*
 * Checks that native_js::keep_errno_across wraps an installed signal handler so that it still runs
 * but leaves errno unchanged, and that it returns false when there is no handler or no such
 * signal; the tests change SIGUSR2 for the whole process, so they put SIG_DFL back.
 */
#include "native_js/engine_signals.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

int calls = 0;

// Like the engine's: it waits in a call that fails with EINTR, leaving errno set.
void clobbering_handler(int) {
    ++calls;
    errno = EINTR;
}

TEST(EngineSignals, TheWrappedHandlerStillRunsAndLeavesErrnoAsItWas) {
    struct sigaction action {};
    action.sa_handler = &clobbering_handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, nullptr), 0);

    errno = 0;
    raise(SIGUSR2);
    EXPECT_EQ(errno, EINTR) << "the handler is meant to clobber errno unwrapped";

    ASSERT_TRUE(native_js::keep_errno_across(SIGUSR2));
    ASSERT_TRUE(native_js::keep_errno_across(SIGUSR2));  // wrapping twice wraps once
    calls = 0;
    for (int saved : {0, ERANGE}) {
        errno = saved;
        raise(SIGUSR2);
        EXPECT_EQ(errno, saved);
    }
    // One call per raise: wrapping twice must not run the handler twice.
    EXPECT_EQ(calls, 2);

    signal(SIGUSR2, SIG_DFL);
}

TEST(EngineSignals, NothingToWrapWithoutAHandler) {
    signal(SIGUSR2, SIG_IGN);
    EXPECT_FALSE(native_js::keep_errno_across(SIGUSR2));
    signal(SIGUSR2, SIG_DFL);
    EXPECT_FALSE(native_js::keep_errno_across(SIGUSR2));
    EXPECT_FALSE(native_js::keep_errno_across(0));
    EXPECT_FALSE(native_js::keep_errno_across(1000));
}

}  // namespace
