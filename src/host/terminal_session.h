#pragma once
// The terminal as the terminal host needs it, and always put back: raw input (keys one by one,
// no echo; Ctrl+C still interrupts), the alternate screen, the cursor hidden; SIGINT, SIGTERM and
// SIGHUP turned into a flag the host acts on at its next pump, SIGWINCH into a redraw.
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Alternate screen on, cursor hidden, colours reset, screen cleared.
inline constexpr std::string_view kTerminalEnterSequence = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// Colours reset, cursor shown, alternate screen off: the screen the user had comes back.
inline constexpr std::string_view kTerminalRestoreSequence = "\x1b[0m\x1b[?25h\x1b[?1049l";

class TerminalSession {
 public:
  TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  ~TerminalSession() { Restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the terminal's mode and enters the session. False with a reason when in_fd is no
  // terminal or its mode cannot be set; nothing is changed then.
  bool Enter(std::string* error);
  // Puts back the mode, cursor, colours and screen; safe to call again, also at process exit.
  void Restore();
  bool Active() const;

 private:
  int in_fd_;
  int out_fd_;
};

// Writes all of bytes to fd, riding out interrupted and partial writes; false when fd fails.
bool WriteAll(int fd, std::string_view bytes);

// The stop signals and the window-size signal. While installed, a stop signal only sets a flag;
// a second one restores the terminal and ends the process at once, so a program that no longer
// polls, or an end that hangs, can still be interrupted.
void InstallTerminalSignals();
void RemoveTerminalSignals();
// The stop signal received (SIGINT, SIGTERM, SIGHUP), once; 0 before one came and after.
int TakeStopSignal();
// True once after the terminal's size changed.
bool TakeResize();

// A host sleeping until a machine moment wakes a little before it and lets the program poll
// the rest of the way: the kernel wakes sleepers late, and the retrace bit, which the program
// waits for, stays up only 64 us, so a sleep that ended after the moment would miss it, and with
// it every retrace after. How early follows how late the host's own sleeps have woken lately
// (about the latest of nine in ten, plus a guard): tens of microseconds on a quiet machine,
// hundreds on a busy or virtual one. The margin is paid for in polling at every wait, 140 times
// a second while an animation waits for its retraces, so it is kept no wider than it must be.
class WakeMargin {
 public:
  static constexpr int64_t kStartNs = 250'000;
  static constexpr int64_t kLeastNs = 50'000;
  static constexpr int64_t kMostNs = 1'000'000;
  static constexpr int64_t kGuardNs = 25'000;
  static constexpr int64_t kLearnFromNs = 2'000'000;

  // How long to really sleep for a wait of remaining_ns: never past the moment, nothing for a
  // short wait.
  int64_t BudgetNs(int64_t remaining_ns) const {
    const int64_t margin = MarginNs();
    return remaining_ns > margin ? remaining_ns - margin : 0;
  }
  // A sleep of slept_ns that ran its course woke late_ns after it was due. Only sleeps of
  // kLearnFromNs or more count: a shorter sleep wakes more punctually, and the waits that need
  // the margin are the long ones, to a retrace most of a frame away.
  void Woke(int64_t slept_ns, int64_t late_ns);
  int64_t MarginNs() const;

 private:
  // Moves up nine steps on a later wake and down one on an earlier, so it settles where one
  // wake in ten is later; a lone stall of milliseconds moves it a little only.
  static constexpr int64_t kStepNs = 3'000;
  int64_t late_ns_ = kStartNs - kGuardNs;
};

// Waits up to timeout_ns for fd to become readable (or hung up); false on timeout, on a signal
// and on failure.
bool WaitReadable(int fd, int64_t timeout_ns);

// Asks the kernel to wake this process's sleeps on time (timer slack 1 us instead of 50 us).
void RequestPreciseWakeups();

// The size of the terminal on fd in cells; 80 x 25 when it cannot be asked.
void TerminalSize(int fd, int& cols, int& rows);

}  // namespace host
