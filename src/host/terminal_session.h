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

// A host sleeping until a machine moment wakes this much before it and lets the program poll
// the rest of the way: the kernel wakes sleepers late by tens of microseconds or more, and the
// retrace bit, which the program waits for, stays up only 64 us. A sleep that ends after the
// moment asked would miss it, and with it every retrace after.
inline constexpr int64_t kWakeEarlyNs = 250'000;
// How long to really sleep for a wait of remaining_ns: never past the moment, nothing for a
// short wait.
inline int64_t SleepBudgetNs(int64_t remaining_ns) { return remaining_ns > kWakeEarlyNs ? remaining_ns - kWakeEarlyNs : 0; }
// Asks the kernel to wake this process's sleeps on time (timer slack 1 us instead of 50 us).
void RequestPreciseWakeups();

// The size of the terminal on fd in cells; 80 x 25 when it cannot be asked.
void TerminalSize(int fd, int& cols, int& rows);

}  // namespace host
