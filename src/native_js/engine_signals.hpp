#pragma once
// The script engine pauses and resumes its threads with a signal: to read a thread's registers
// while it collects garbage, or to reach a thread that runs past its time check. Its handler waits
// in sigsuspend, which leaves errno at EINTR in whatever the thread was doing when the signal came,
// thousands of times in a busy build, while the thread is reading the script's answer too. The
// JSON reader sets errno to 0, converts a number and checks errno, so a byte of an export came out
// now and then as a fraction and the whole export was refused. The engine's handler is wrapped so
// that errno is the same after it as before.
namespace native_js {

// Wraps the handler installed for `signal` so that it leaves errno as it found it. False when no
// handler is installed. Wrapping an already wrapped handler changes nothing.
bool keep_errno_across(int signal);

// The same for the engine's suspend-and-resume signal, once the engine has put its handler in
// place (after the first context is made). Cheap enough to call for every session.
void keep_errno_across_engine_signals();

}  // namespace native_js
