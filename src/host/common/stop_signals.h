#pragma once
// The signals a host on the real clock answers. SIGINT, SIGTERM and SIGHUP ask the program to
// stop: the first only sets a flag, which the host turns into an orderly end at its next pump;
// a second ends the process at once, so that a program that no longer polls, or an end that
// hangs, can still be interrupted. SIGWINCH notes a new terminal size.
//
// What the host changed outside the process (the terminal's mode and screen) is put back before
// any signal ends it: a second stop signal, and while something is to be put back, every signal
// whose default is to end the process (FatalSignals(): a crash, abort(), the breakpoint trap
// GLib raises when an allocation fails, kill -QUIT, -USR1, a real-time signal, ...). The process
// then dies by that same signal, as it would have without the host, so that its parent sees how
// it ended. Where a crash signal already had a handler (a sanitizer's, which reports the fault),
// that handler is called after the restore instead.
#include <csignal>
#include <span>

namespace host {

// Every signal whose default action ends the process, but those that stop a run in order
// (SIGINT, SIGTERM, SIGHUP) and SIGKILL, which cannot be caught.
std::span<const int> FatalSignals();

void InstallStopSignals();
void RemoveStopSignals();
// The stop signal received (SIGINT, SIGTERM, SIGHUP), once; 0 before one came and after.
int TakeStopSignal();
// True once after the terminal's size changed.
bool TakeResize();

// Called from a signal handler, before the process dies of a signal: only async-signal-safe
// calls, and it must be safe to call when there is nothing left to put back.
using SignalRestore = void (*)();
// From now on restore runs before a signal ends the process; the fatal signals are caught for
// it (all but those the process ignores: an ignored signal ends nothing). nullptr lets them be
// again as they were.
void SetRestoreBeforeDeath(SignalRestore restore);

}  // namespace host
