#pragma once
// The terminal as the terminal host needs it, and always put back: raw input (keys one by one,
// no echo; Ctrl+C still interrupts), the alternate screen, the cursor hidden. It is put back when
// the session ends, at process exit, and before any signal ends the process.
#include <string>
#include <string_view>

namespace host {

// Alternate screen on, cursor hidden, colours reset, screen cleared.
inline constexpr std::string_view kTerminalEnterSequence = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// Colours reset, cursor shown, alternate screen off: the screen the user had comes back.
inline constexpr std::string_view kTerminalRestoreSequence = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Before the restore sequence when a signal came: a signal may cut a write short in the middle
// of an escape sequence, which CAN ends, so that the restore is read as written.
inline constexpr std::string_view kTerminalCancelSequence = "\x18";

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
  // Written first whenever the terminal is put back, also after a signal: what undoes the host's
  // own changes (the images an image protocol left). At most kMostRestoreExtra bytes.
  static constexpr size_t kMostRestoreExtra = 64;
  void AlsoOnRestore(std::string_view bytes);

 private:
  int in_fd_;
  int out_fd_;
};

// Writes all of bytes to fd, riding out interrupted and partial writes; false when fd fails.
bool WriteAll(int fd, std::string_view bytes);

struct CellSize;
// The size of the terminal on fd in cells, 80 x 25 when it cannot be asked; and of one cell in
// pixels, which most terminals give with it, unknown (0 x 0) where it gives none.
void TerminalSize(int fd, int& cols, int& rows, CellSize& cell);

}  // namespace host
