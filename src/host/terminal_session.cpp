#include "host/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// What the restore needs, kept where a signal handler and the exit handler can reach it. Only
// one session is active at a time: there is one controlling terminal.
struct SavedTerminal {
  std::atomic<bool> active{false};
  int in_fd = -1;
  int out_fd = -1;
  termios mode{};
};

SavedTerminal g_saved;
bool g_exit_hook_installed = false;

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_stop_taken{false};
std::atomic<bool> g_resized{false};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous_stop[3];
struct sigaction g_previous_winch;
bool g_signals_installed = false;

// Only async-signal-safe calls: the handler below uses it too.
void RestoreSaved() {
  bool expected = true;
  if (!g_saved.active.compare_exchange_strong(expected, false)) return;
  const std::string_view restore = kTerminalRestoreSequence;
  size_t done = 0;
  while (done < restore.size()) {
    const ssize_t n = ::write(g_saved.out_fd, restore.data() + done, restore.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::tcsetattr(g_saved.in_fd, TCSANOW, &g_saved.mode);
}

void RestoreAtExit() { RestoreSaved(); }

void OnStopSignal(int signal_number) {
  int expected = 0;
  if (g_stop_signal.compare_exchange_strong(expected, signal_number)) return;
  // A stop is already under way (or was never acted on because the program no longer polls):
  // end now, terminal restored.
  RestoreSaved();
  ::_exit(128 + signal_number);
}

void OnResize(int) { g_resized.store(true); }

termios RawMode(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays: Ctrl+C interrupts and ends the program in order. Suspend and quit are switched
  // off, since a stopped or dumped process would leave the terminal raw.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool TerminalSession::Enter(std::string* error) {
  if (g_saved.active.load()) {
    if (error) *error = "the terminal is already in use by this process";
    return false;
  }
  termios original{};
  if (!::isatty(in_fd_) || ::tcgetattr(in_fd_, &original) != 0) {
    if (error) *error = "standard input is not a terminal";
    return false;
  }
  const termios raw = RawMode(original);
  if (::tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
    if (error) *error = std::string("cannot set the terminal mode: ") + std::strerror(errno);
    return false;
  }
  g_saved.in_fd = in_fd_;
  g_saved.out_fd = out_fd_;
  g_saved.mode = original;
  g_saved.active.store(true);
  if (!g_exit_hook_installed) {
    std::atexit(RestoreAtExit);
    g_exit_hook_installed = true;
  }
  WriteAll(out_fd_, kTerminalEnterSequence);
  return true;
}

void TerminalSession::Restore() {
  if (g_saved.active.load() && g_saved.in_fd == in_fd_) RestoreSaved();
}

bool TerminalSession::Active() const { return g_saved.active.load() && g_saved.in_fd == in_fd_; }

void InstallTerminalSignals() {
  if (g_signals_installed) return;
  g_stop_signal.store(0);
  g_stop_taken.store(false);
  g_resized.store(false);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopSignal;
  for (size_t i = 0; i < 3; ++i) sigaction(kStopSignals[i], &action, &g_previous_stop[i]);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &g_previous_winch);
  g_signals_installed = true;
}

void RemoveTerminalSignals() {
  if (!g_signals_installed) return;
  for (size_t i = 0; i < 3; ++i) sigaction(kStopSignals[i], &g_previous_stop[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_signals_installed = false;
}

int TakeStopSignal() {
  const int signal_number = g_stop_signal.load();
  if (signal_number == 0 || g_stop_taken.exchange(true)) return 0;
  return signal_number;
}

bool TakeResize() { return g_resized.exchange(false); }

void WakeMargin::Woke(int64_t slept_ns, int64_t late_ns) {
  // A sleep that ended before it was due was cut short by input or a signal: it says nothing.
  if (late_ns < 0 || slept_ns < kLearnFromNs) return;
  late_ns_ += late_ns > late_ns_ ? 9 * kStepNs : -kStepNs;
  late_ns_ = std::clamp<int64_t>(late_ns_, 0, kMostNs);
}

int64_t WakeMargin::MarginNs() const { return std::clamp(late_ns_ + kGuardNs, kLeastNs, kMostNs); }

bool WaitReadable(int fd, int64_t timeout_ns) {
  pollfd entry{fd, POLLIN, 0};
  timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000), static_cast<long>(timeout_ns % 1'000'000'000)};
  return ::ppoll(&entry, 1, &timeout, nullptr) > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

void RequestPreciseWakeups() { ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

void TerminalSize(int fd, int& cols, int& rows) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    cols = size.ws_col;
    rows = size.ws_row;
    return;
  }
  cols = 80;
  rows = 25;
}

}  // namespace host
