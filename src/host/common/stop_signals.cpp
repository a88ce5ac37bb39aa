#include "host/common/stop_signals.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

namespace host {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStopCount = std::size(kStopSignals);

// Those of Linux's signals whose default is to end the process (Term or Core in signal(7)),
// without the stop signals; the real-time signals, whose numbers the C library sets at run
// time, are added to them.
constexpr int kNamedFatalSignals[] = {
    SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGQUIT,
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,  SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The signals a fault raises, and abort(): a handler that was there before the host (a
// sanitizer's) is handed the signal after the restore. Any other signal with a handler of its
// own is someone's business and is left to it: it ends nothing.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kMostFatal = std::size(kNamedFatalSignals) + 64;

struct FatalList {
  std::array<int, kMostFatal> numbers{};
  size_t count = 0;
};

const FatalList& Fatal() {
  static const FatalList list = [] {
    FatalList made;
    for (int number : kNamedFatalSignals) made.numbers[made.count++] = number;
    for (int number = SIGRTMIN; number <= SIGRTMAX && made.count < kMostFatal; ++number) {
      made.numbers[made.count++] = number;
    }
    return made;
  }();
  return list;
}

bool IsCrashSignal(int signal_number) {
  return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), signal_number) != std::end(kCrashSignals);
}

bool HasOwnHandler(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_stop_taken{false};
std::atomic<bool> g_resized{false};
std::atomic<SignalRestore> g_restore{nullptr};

struct sigaction g_previous_stop[kStopCount];
struct sigaction g_previous_winch;
std::atomic<bool> g_stop_installed{false};

struct sigaction g_previous_fatal[kMostFatal];
std::atomic<bool> g_fatal_caught[kMostFatal];

void SetDefault(int signal_number, sigset_t& unblock) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigaddset(&unblock, signal_number);
}

// Only async-signal-safe calls from here on.

// The handler the signal had before the host caught it, when it had one; nothing else.
bool PreviousHandler(int signal_number, struct sigaction& previous) {
  const FatalList& fatal = Fatal();
  for (size_t i = 0; i < fatal.count; ++i) {
    if (fatal.numbers[i] != signal_number || !g_fatal_caught[i].load()) continue;
    previous = g_previous_fatal[i];
    return HasOwnHandler(previous);
  }
  return false;
}

void HandOn(int signal_number, const struct sigaction& previous, siginfo_t* info, void* context) {
  ::sigaction(signal_number, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal_number, info, context);
  } else {
    previous.sa_handler(signal_number);
  }
}

[[noreturn]] void DieRestored(int signal_number, siginfo_t* info, void* context) {
  struct sigaction previous {};
  const bool hand_on = info != nullptr && PreviousHandler(signal_number, previous);
  // Every signal caught here ends the process at once from now on, with its default action: a
  // restore that hangs (a terminal that takes no more output) can still be interrupted.
  sigset_t unblock;
  sigemptyset(&unblock);
  if (g_stop_installed.load()) {
    for (int stop : kStopSignals) SetDefault(stop, unblock);
  }
  const FatalList& fatal = Fatal();
  for (size_t i = 0; i < fatal.count; ++i) {
    if (g_fatal_caught[i].load()) SetDefault(fatal.numbers[i], unblock);
  }
  SetDefault(signal_number, unblock);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  if (const SignalRestore restore = g_restore.exchange(nullptr)) restore();
  // The sanitizer's report comes after the terminal is back, where it can be read.
  if (hand_on) {
    HandOn(signal_number, previous, info, context);
    // A handler that came back has not ended the process: the signal's default does.
    SetDefault(signal_number, unblock);
  }
  ::raise(signal_number);
  // Only a signal whose default is not to end the process comes back here.
  ::_exit(128 + signal_number);
}

void OnStopSignal(int signal_number) {
  int expected = 0;
  if (g_stop_signal.compare_exchange_strong(expected, signal_number)) return;
  // A stop is already under way (or was never acted on because the program no longer polls).
  DieRestored(signal_number, nullptr, nullptr);
}

void OnFatalSignal(int signal_number, siginfo_t* info, void* context) { DieRestored(signal_number, info, context); }

void OnResize(int) { g_resized.store(true); }

void CatchFatalSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = OnFatalSignal;
  // A fault inside the handler, or the same signal again, ends the process at once. On the
  // alternate stack where one is set up (the sanitizers set one), so that a stack overflow is
  // still put right.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
  const FatalList& fatal = Fatal();
  for (size_t i = 0; i < fatal.count; ++i) {
    if (g_fatal_caught[i].load()) continue;
    const int number = fatal.numbers[i];
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) != 0) continue;
    // An ignored signal ends nothing.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    if (HasOwnHandler(previous) && !IsCrashSignal(number)) continue;
    g_previous_fatal[i] = previous;
    g_fatal_caught[i].store(true);
    ::sigaction(number, &action, nullptr);
  }
}

void ReleaseFatalSignals() {
  const FatalList& fatal = Fatal();
  for (size_t i = 0; i < fatal.count; ++i) {
    if (!g_fatal_caught[i].exchange(false)) continue;
    ::sigaction(fatal.numbers[i], &g_previous_fatal[i], nullptr);
  }
}

}  // namespace

std::span<const int> FatalSignals() {
  const FatalList& fatal = Fatal();
  return {fatal.numbers.data(), fatal.count};
}

void InstallStopSignals() {
  // Made here, not first in a signal handler.
  (void)Fatal();
  if (g_stop_installed.load()) return;
  g_stop_signal.store(0);
  g_stop_taken.store(false);
  g_resized.store(false);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a stop cuts the host's sleep short.
  action.sa_handler = OnStopSignal;
  for (size_t i = 0; i < kStopCount; ++i) ::sigaction(kStopSignals[i], &action, &g_previous_stop[i]);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &g_previous_winch);
  g_stop_installed.store(true);
}

void RemoveStopSignals() {
  if (!g_stop_installed.exchange(false)) return;
  for (size_t i = 0; i < kStopCount; ++i) ::sigaction(kStopSignals[i], &g_previous_stop[i], nullptr);
  ::sigaction(SIGWINCH, &g_previous_winch, nullptr);
}

int TakeStopSignal() {
  const int signal_number = g_stop_signal.load();
  if (signal_number == 0 || g_stop_taken.exchange(true)) return 0;
  return signal_number;
}

bool TakeResize() { return g_resized.exchange(false); }

void SetRestoreBeforeDeath(SignalRestore restore) {
  g_restore.store(restore);
  if (restore != nullptr) {
    CatchFatalSignals();
  } else {
    ReleaseFatalSignals();
  }
}

}  // namespace host
