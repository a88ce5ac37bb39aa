#include "host/terminal/terminal_session.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/common/stop_signals.h"
#include "host/terminal/terminal_graphics.h"

namespace host {

namespace {

// What the restore needs, kept where a signal handler and the exit handler can reach it. Only
// one session is active at a time: there is one controlling terminal.
struct SavedTerminal {
  std::atomic<bool> active{false};
  int in_fd = -1;
  int out_fd = -1;
  termios mode{};
  char extra[TerminalSession::kMostRestoreExtra] = {};
  std::atomic<size_t> extra_size{0};
};

SavedTerminal g_saved;
bool g_exit_hook_installed = false;

// Only async-signal-safe calls: a signal handler uses it too. The mode first: writing to a
// terminal that takes no more output can block, and then at least the keys work again.
void RestoreSaved(bool after_signal) {
  bool expected = true;
  if (!g_saved.active.compare_exchange_strong(expected, false)) return;
  ::tcsetattr(g_saved.in_fd, TCSANOW, &g_saved.mode);
  if (after_signal) WriteAll(g_saved.out_fd, kTerminalCancelSequence);
  WriteAll(g_saved.out_fd, std::string_view(g_saved.extra, g_saved.extra_size.load()));
  WriteAll(g_saved.out_fd, kTerminalRestoreSequence);
}

void RestoreAtExit() { RestoreSaved(false); }

void RestoreBeforeSignalDeath() { RestoreSaved(true); }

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
  g_saved.extra_size.store(0);
  g_saved.active.store(true);
  if (!g_exit_hook_installed) {
    std::atexit(RestoreAtExit);
    g_exit_hook_installed = true;
  }
  SetRestoreBeforeDeath(RestoreBeforeSignalDeath);
  WriteAll(out_fd_, kTerminalEnterSequence);
  return true;
}

void TerminalSession::Restore() {
  if (!g_saved.active.load() || g_saved.in_fd != in_fd_) return;
  RestoreSaved(false);
  SetRestoreBeforeDeath(nullptr);
}

void TerminalSession::AlsoOnRestore(std::string_view bytes) {
  if (!Active() || bytes.size() > kMostRestoreExtra) return;
  // Hidden from a signal handler while it is written.
  g_saved.extra_size.store(0);
  std::memcpy(g_saved.extra, bytes.data(), bytes.size());
  g_saved.extra_size.store(bytes.size());
}

bool TerminalSession::Active() const { return g_saved.active.load() && g_saved.in_fd == in_fd_; }

void TerminalSize(int fd, int& cols, int& rows, CellSize& cell) {
  winsize size{};
  cols = 80;
  rows = 25;
  cell = {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return;
  if (size.ws_col > 0 && size.ws_row > 0) {
    cols = size.ws_col;
    rows = size.ws_row;
  }
  const CellSize told{size.ws_xpixel / cols, size.ws_ypixel / rows};
  if (told.Known()) cell = told;
}

}  // namespace host
