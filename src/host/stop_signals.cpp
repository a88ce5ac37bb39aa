#include "host/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <iterator>

namespace host {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStopCount = std::size(kStopSignals);
constexpr size_t kFatalCount = std::size(kFatalSignals);

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_stop_taken{false};
std::atomic<bool> g_resized{false};
std::atomic<SignalRestore> g_restore{nullptr};

struct sigaction g_previous_stop[kStopCount];
struct sigaction g_previous_winch;
std::atomic<bool> g_stop_installed{false};

struct sigaction g_previous_fatal[kFatalCount];
std::atomic<bool> g_fatal_caught[kFatalCount];

void SetDefault(int signal_number, sigset_t& unblock) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigaddset(&unblock, signal_number);
}

// Only async-signal-safe calls from here on.
[[noreturn]] void DieRestored(int signal_number) {
  // Every signal caught here ends the process at once from now on, with its default action: a
  // restore that hangs (a terminal that takes no more output) can still be interrupted.
  sigset_t unblock;
  sigemptyset(&unblock);
  if (g_stop_installed.load()) {
    for (int stop : kStopSignals) SetDefault(stop, unblock);
  }
  for (size_t i = 0; i < kFatalCount; ++i) {
    if (g_fatal_caught[i].load()) SetDefault(kFatalSignals[i], unblock);
  }
  SetDefault(signal_number, unblock);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  if (const SignalRestore restore = g_restore.exchange(nullptr)) restore();
  ::raise(signal_number);
  // Only a signal whose default is not to end the process comes back here.
  ::_exit(128 + signal_number);
}

void OnStopSignal(int signal_number) {
  int expected = 0;
  if (g_stop_signal.compare_exchange_strong(expected, signal_number)) return;
  // A stop is already under way (or was never acted on because the program no longer polls).
  DieRestored(signal_number);
}

void OnFatalSignal(int signal_number) { DieRestored(signal_number); }

void OnResize(int) { g_resized.store(true); }

void CatchFatalSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnFatalSignal;
  // A fault inside the handler, or the same signal again, ends the process at once.
  action.sa_flags = SA_NODEFER | SA_RESETHAND;
  for (size_t i = 0; i < kFatalCount; ++i) {
    if (g_fatal_caught[i].load()) continue;
    struct sigaction previous {};
    if (::sigaction(kFatalSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    g_previous_fatal[i] = previous;
    g_fatal_caught[i].store(true);
    ::sigaction(kFatalSignals[i], &action, nullptr);
  }
}

void ReleaseFatalSignals() {
  for (size_t i = 0; i < kFatalCount; ++i) {
    if (!g_fatal_caught[i].exchange(false)) continue;
    ::sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
  }
}

}  // namespace

void InstallStopSignals() {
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
