#include "host/terminal/terminal_detect.h"

#include <cstdlib>

#include "host/common/present_pacer.h"
#include "host/terminal/terminal_session.h"
#include "platform/clock.h"

#include <unistd.h>

namespace host {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The kitty query: a 1 x 1 image checked but not stored (a=q) under an id of our own.
constexpr std::string_view kKittyQuery = "\x1b_Gi=4242,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kCellSizeQuery = "\x1b[16t";
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// The parameters of a CSI reply from at (just after "ESC ["), up to its final byte; npos when
// the reply is not complete.
size_t CsiEnd(std::string_view bytes, size_t at) {
  for (size_t i = at; i < bytes.size(); ++i) {
    const auto ch = static_cast<unsigned char>(bytes[i]);
    if (ch >= 0x40 && ch <= 0x7E) return i;
  }
  return std::string_view::npos;
}

// Numbers separated by ';'.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers{0};
  for (char ch : text) {
    if (ch == ';') {
      numbers.push_back(0);
    } else if (ch >= '0' && ch <= '9' && numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (ch - '0');
    }
  }
  return numbers;
}

}  // namespace

TerminalEnvironment TerminalEnvironment::FromProcess() {
  return {Variable("TERM"), Variable("TERM_PROGRAM"), Variable("KITTY_WINDOW_ID"), Variable("TMUX"), Variable("STY")};
}

EnvironmentVerdict JudgeEnvironment(const TerminalEnvironment& env) {
  // A multiplexer answers the queries itself and passes no image through unless set up to, which
  // a program cannot see: symbols, which it shows as it shows text.
  if (!env.tmux.empty() || !env.sty.empty() || StartsWith(env.term, "tmux") || StartsWith(env.term, "screen")) {
    return {GraphicsProtocol::Symbols, false};
  }
  // No terminal to speak of, or the Linux console, which has no image protocol.
  if (env.term.empty() || env.term == "dumb" || env.term == "linux") return {GraphicsProtocol::Symbols, false};
  if (!env.kitty_window_id.empty() || env.term == "xterm-kitty" || env.term == "xterm-ghostty" ||
      env.term_program == "ghostty") {
    return {GraphicsProtocol::Kitty, false};
  }
  // iTerm2, and WezTerm, which takes iTerm2's images whatever it is set up for.
  if (env.term_program == "iTerm.app" || env.term_program == "WezTerm") return {GraphicsProtocol::Iterm, false};
  return {std::nullopt, true};
}

TerminalReplies ParseReplies(std::string_view bytes) {
  TerminalReplies replies;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '_') {
      // An APC reply, kitty's: ESC _ G i=4242;OK ESC backslash.
      const size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) {
        // The rest of it is still to come: the key decoder passes it over when it does.
        replies.other += bytes.substr(i);
        break;
      }
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (StartsWith(body, "Gi=4242") && body.find(";OK") != std::string_view::npos) replies.kitty = true;
      i = end + 2;
      continue;
    }
    if (bytes[i] == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '[') {
      const size_t end = CsiEnd(bytes, i + 2);
      const std::string_view params = end == std::string_view::npos ? std::string_view{} : bytes.substr(i + 2, end - i - 2);
      if (end != std::string_view::npos && bytes[end] == 'c' && StartsWith(params, "?")) {
        replies.answered = true;
        for (int attribute : Numbers(params.substr(1))) replies.sixel |= attribute == 4;
        i = end + 1;
        continue;
      }
      if (end != std::string_view::npos && bytes[end] == 't' && StartsWith(params, "6;")) {
        const std::vector<int> n = Numbers(params);
        if (n.size() == 3 && n[1] > 0 && n[2] > 0) replies.cell = {n[2], n[1]};
        i = end + 1;
        continue;
      }
    }
    replies.other += bytes[i];
    ++i;
  }
  return replies;
}

GraphicsProtocol ChooseProtocol(const EnvironmentVerdict& verdict, const TerminalReplies& replies) {
  if (verdict.protocol) return *verdict.protocol;
  if (replies.kitty) return GraphicsProtocol::Kitty;
  if (replies.sixel) return GraphicsProtocol::Sixel;
  return GraphicsProtocol::Symbols;
}

std::string QuerySequence(bool ask_kitty) {
  std::string query;
  if (ask_kitty) query += kKittyQuery;
  query += kCellSizeQuery;
  query += kDeviceAttributesQuery;
  return query;
}

TerminalReplies QueryTerminal(int in_fd, int out_fd, bool ask_kitty, int64_t timeout_ns) {
  if (!WriteAll(out_fd, QuerySequence(ask_kitty))) return {};
  std::string read_so_far;
  const int64_t deadline = platform::HostMonotonicNs() + timeout_ns;
  TerminalReplies replies;
  for (;;) {
    const int64_t left = deadline - platform::HostMonotonicNs();
    if (left <= 0 || !WaitReadable(in_fd, left)) break;
    char buffer[512];
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    read_so_far.append(buffer, static_cast<size_t>(n));
    replies = ParseReplies(read_so_far);
    if (replies.answered) return replies;
  }
  return ParseReplies(read_so_far);
}

}  // namespace host
