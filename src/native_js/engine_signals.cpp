/*
 * Puts a wrapper in front of an already installed signal handler, which saves errno, calls the
 * recorded handler and restores errno. Installation reads the current action, records it and only
 * then swaps the wrapper in.
 */
#include "native_js/engine_signals.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace native_js {
namespace {

// The engine's thread suspend-and-resume signal on Linux.
constexpr int kEngineSignal = SIGUSR1;

// The handlers that were wrapped, by signal; each written once, before its wrapper is installed.
std::array<struct sigaction, 65> wrapped_actions;

void wrapper(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    const struct sigaction& action = wrapped_actions[static_cast<std::size_t>(signal)];
    // The flag says which member of the handler union is set, so the recorded action decides the
    // call form.
    if (action.sa_flags & SA_SIGINFO)
        action.sa_sigaction(signal, info, context);
    else
        action.sa_handler(signal);
    errno = saved;
}

std::mutex install_mutex;

}  // namespace

bool keep_errno_across(int signal) {
    if (signal <= 0 || static_cast<std::size_t>(signal) >= wrapped_actions.size()) return false;
    const std::lock_guard<std::mutex> lock(install_mutex);
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return false;
    // Recording the wrapper as its own target would make it call itself without end.
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &wrapper) return true;
    if (!(current.sa_flags & SA_SIGINFO) && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN))
        return false;
    // Recorded before the swap, since the signal may arrive as soon as the wrapper is in place.
    wrapped_actions[static_cast<std::size_t>(signal)] = current;
    // Copying the action keeps the handler's signal mask and other flags.
    struct sigaction ours = current;
    ours.sa_flags |= SA_SIGINFO;
    ours.sa_sigaction = &wrapper;
    return sigaction(signal, &ours, nullptr) == 0;
}

void keep_errno_across_engine_signals() { keep_errno_across(kEngineSignal); }

}  // namespace native_js
