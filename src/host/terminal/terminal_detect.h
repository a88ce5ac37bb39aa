#pragma once
// Which image protocol a terminal takes, found as careful terminal programs find it: from the
// environment first, then, where that is safe and leaves it open, from the terminal's replies to
// a few queries (the kitty graphics query, the cell size in pixels, primary device attributes,
// which every terminal answers and so ends the wait), asked in raw mode so that no reply is ever
// shown, with a short timeout so that a terminal that answers nothing does not hold the start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_graphics.h"

namespace host {

// The variables that tell a terminal (empty: not set).
struct TerminalEnvironment {
  std::string term;             // TERM
  std::string term_program;     // TERM_PROGRAM
  std::string kitty_window_id;  // KITTY_WINDOW_ID
  std::string tmux;             // TMUX
  std::string sty;              // STY (GNU screen)

  static TerminalEnvironment FromProcess();
};

// What the environment alone settles: a protocol, or that the terminal is to be asked.
struct EnvironmentVerdict {
  std::optional<GraphicsProtocol> protocol;
  bool ask = false;
};
EnvironmentVerdict JudgeEnvironment(const TerminalEnvironment& environment);

// What the terminal answered.
struct TerminalReplies {
  bool answered = false;  // the device attributes came: everything asked before them did too
  bool kitty = false;     // the kitty graphics query was answered OK
  bool sixel = false;     // the device attributes list sixel graphics (4)
  CellSize cell;          // from CSI 16 t
  std::string other;      // bytes that were no reply: keys typed meanwhile
};

// Takes the replies out of bytes read from the terminal.
TerminalReplies ParseReplies(std::string_view bytes);

// The protocol for a terminal: the environment's verdict, else the replies' (kitty before
// sixel), else symbols.
GraphicsProtocol ChooseProtocol(const EnvironmentVerdict& verdict, const TerminalReplies& replies);

// The queries, asked in one write; ask_kitty adds the kitty graphics query.
std::string QuerySequence(bool ask_kitty);
// How long the terminal may take to answer: a local one answers in well under a millisecond, one
// over ssh in a round trip.
inline constexpr int64_t kQueryTimeoutNs = 150'000'000;
// After a query that was not answered in its time: how long its answers may still come, a
// slow link's round trip many times over.
inline constexpr int64_t kLateAnswersNs = 1'500'000'000;

// Asks the terminal on out_fd and reads its replies from in_fd (raw mode already set) until the
// device attributes come or timeout_ns has passed.
TerminalReplies QueryTerminal(int in_fd, int out_fd, bool ask_kitty, int64_t timeout_ns = kQueryTimeoutNs);

}  // namespace host
