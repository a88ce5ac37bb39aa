/*
 * Checks the choice of a graphics protocol stage by stage, then the same path against a live
 * pseudo-terminal. The first three tests feed tables or hand-made values to the functions that
 * judge the environment, parse reply bytes and combine both into one protocol. The last two open a
 * Pty whose slave end a TerminalSession holds, while the test plays the terminal: it drains what
 * was written and, in the query test, types replies. Both compare drained bytes exactly, so the
 * order of Enter, Drain and Restore matters.
 */
#include "host/terminal/terminal_detect.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "host/common/stop_signals.h"
#include "host/terminal_pty.h"
#include "host/terminal/terminal_session.h"
#include "platform/clock.h"

namespace host {
namespace {

TEST(TerminalDetect, EnvironmentSettlesWhatItCanAndAsksTheRest) {
  struct Case {
    TerminalEnvironment env;
    std::optional<GraphicsProtocol> protocol;
    bool ask;
  };
  using P = GraphicsProtocol;
  // In each row either a protocol is settled and nothing is asked, or none is and the terminal
  // must be asked. Multiplexer marks outrank kitty's own, and an empty TERM settles on symbols
  // without a query.
  const Case cases[] = {
      {{"xterm-256color", "", "", "", ""}, std::nullopt, true},
      {{"xterm-kitty", "", "1", "", ""}, P::Kitty, false},
      {{"xterm-256color", "", "3", "", ""}, P::Kitty, false},  // kitty under another TERM
      {{"xterm-ghostty", "ghostty", "", "", ""}, P::Kitty, false},
      {{"xterm-256color", "iTerm.app", "", "", ""}, P::Iterm, false},
      {{"xterm-256color", "WezTerm", "", "", ""}, P::Iterm, false},
      {{"xterm-256color", "vscode", "", "", ""}, std::nullopt, true},
      {{"foot", "", "", "", ""}, std::nullopt, true},
      {{"screen", "", "", "/tmp/tmux-0/default,1,0", ""}, P::Symbols, false},
      {{"tmux-256color", "tmux", "", "", ""}, P::Symbols, false},
      {{"xterm-kitty", "", "1", "/tmp/tmux-0/default,1,0", ""}, P::Symbols, false},  // kitty, but through tmux
      {{"screen.xterm-256color", "", "", "", "1234.pts-0.host"}, P::Symbols, false},
      {{"linux", "", "", "", ""}, P::Symbols, false},
      {{"dumb", "", "", "", ""}, P::Symbols, false},
      {{"", "", "", "", ""}, P::Symbols, false},
  };
  for (const Case& c : cases) {
    const EnvironmentVerdict verdict = JudgeEnvironment(c.env);
    EXPECT_EQ(verdict.protocol, c.protocol) << c.env.term << " " << c.env.term_program;
    EXPECT_EQ(verdict.ask, c.ask) << c.env.term << " " << c.env.term_program;
  }
}

TEST(TerminalDetect, RepliesAsTerminalsGiveThem) {
  struct Case {
    const char* name;
    std::string bytes;
    bool answered, kitty, sixel;
    CellSize cell;
    std::string other;
  };
  // The reply ending in c is what counts as an answer; a 4 among its parameters means sixel, but
  // only as a whole parameter, so 64 does not count. The cell report gives height before width:
  // 6;15;8 becomes {8, 15}.
  const Case cases[] = {
      {"xterm -ti vt340", "\x1b[6;15;8t\x1b[?63;1;2;4;6;9;15;16;22;28c", true, false, true, {8, 15}, ""},
      {"plain xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, false, {}, ""},
      {"kitty", "\x1b_Gi=4242;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", true, true, false, {10, 20}, ""},
      {"kitty refusing", "\x1b_Gi=4242;ENOTSUPPORTED:x\x1b\\\x1b[?62;c", true, false, false, {}, ""},
      {"foot", "\x1b[?62;4;22c", true, false, true, {}, ""},
      {"VTE", "\x1b[?65;1;9c", true, false, false, {}, ""},
      {"no reply at all", "", false, false, false, {}, ""},
      {"only a key", "q", false, false, false, {}, "q"},
      {"keys around the replies", "a\x1b[A\x1b[?62;4cb", true, false, true, {}, "a\x1b[Ab"},
      {"half a reply", "\x1b[?62;4", false, false, false, {}, "\x1b[?62;4"},
      {"zero cell", "\x1b[6;0;0t\x1b[?62c", true, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    const TerminalReplies r = ParseReplies(c.bytes);
    EXPECT_EQ(r.answered, c.answered) << c.name;
    EXPECT_EQ(r.kitty, c.kitty) << c.name;
    EXPECT_EQ(r.sixel, c.sixel) << c.name;
    EXPECT_EQ(r.cell, c.cell) << c.name;
    // Bytes that belong to no complete reply must come back in their order, so keys typed during
    // the query are not lost.
    EXPECT_EQ(r.other, c.other) << c.name;
  }
}

TEST(TerminalDetect, ProtocolFromVerdictThenKittyThenSixel) {
  TerminalReplies both;
  both.answered = both.kitty = both.sixel = true;
  TerminalReplies sixel;
  sixel.answered = sixel.sixel = true;
  // With no protocol settled the replies decide; the Iterm verdict below wins although the replies
  // offer kitty and sixel.
  const EnvironmentVerdict ask{std::nullopt, true};
  EXPECT_EQ(ChooseProtocol(ask, both), GraphicsProtocol::Kitty);
  EXPECT_EQ(ChooseProtocol(ask, sixel), GraphicsProtocol::Sixel);
  EXPECT_EQ(ChooseProtocol(ask, {}), GraphicsProtocol::Symbols) << "no reply: symbols";
  EXPECT_EQ(ChooseProtocol({GraphicsProtocol::Iterm, false}, both), GraphicsProtocol::Iterm);
}

// The query through a pseudo-terminal: a terminal that answers, and one that never does.
TEST(TerminalDetect, QueryReadsTheRepliesAndGivesUpOnSilence) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TerminalSession session(pty.slave(), pty.slave());
  ASSERT_TRUE(session.Enter(nullptr));
  // Throws away what Enter wrote, or the thread's exact comparison with the query would fail.
  pty.Drain();
  // QueryTerminal blocks until it has its replies or runs out of time, so the answering side needs
  // a thread of its own.
  std::thread terminal([&] {
    std::string asked;
    for (int i = 0; i < 200 && asked.find("\x1b[c") == std::string::npos; ++i) {
      asked += pty.Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A wrong query gets no answer, which shows up as failed expectations after the join.
    if (asked == QuerySequence(true)) pty.Type("\x1b_Gi=4242;OK\x1b\\\x1b[6;16;8t\x1b[?62;4c");
  });
  const TerminalReplies replies = QueryTerminal(pty.slave(), pty.slave(), true, 2'000'000'000);
  // After the join only this thread drains the pty, so the second query's bytes are all left for
  // the check below.
  terminal.join();
  EXPECT_TRUE(replies.answered);
  EXPECT_TRUE(replies.kitty);
  EXPECT_TRUE(replies.sixel);
  EXPECT_EQ(replies.cell, (CellSize{8, 16}));

  const int64_t before = platform::HostMonotonicNs();
  const TerminalReplies silence = QueryTerminal(pty.slave(), pty.slave(), false, 50'000'000);
  const int64_t took = platform::HostMonotonicNs() - before;
  EXPECT_FALSE(silence.answered);
  // The lower bound shows that the whole 50 ms were waited; the upper one leaves room for a slow
  // machine.
  EXPECT_GE(took, 50'000'000);
  EXPECT_LT(took, 1'000'000'000) << "never hangs";
  EXPECT_EQ(pty.Drain(), QuerySequence(false)) << "asked, and nothing else written";
  session.Restore();
}

// A process ended by a fatal signal while kitty shows a picture still deletes the images.
TEST(TerminalDetect, KittyImagesAreDeletedAlsoWhenASignalEndsTheProcess) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    TerminalSession session(pty.slave(), pty.slave());
    if (!session.Enter(nullptr)) ::_exit(90);
    InstallStopSignals();
    // Must come before the ready byte, since the parent may send the signal as soon as it reads
    // that.
    session.AlsoOnRestore(kKittyDeleteImages);
    (void)!::write(pipe_fds[1], "r", 1);
    // Ends the child after about five seconds even if the parent gave up and never sends the
    // signal.
    for (int i = 0; i < 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::_exit(91);
  }
  ASSERT_GT(child, 0);
  pollfd entry{pipe_fds[0], POLLIN, 0};
  char byte = 0;
  // The parent holds a write end too, so a child that died early would give no end of file; the
  // time limit ends the wait.
  ASSERT_EQ(::poll(&entry, 1, 5000), 1);
  ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
  // A handler that was there before (a sanitizer's) ends the process its own way after the restore.
  struct sigaction before {};
  ::sigaction(SIGSEGV, nullptr, &before);
  // Read from the parent's own state, which matches what the child inherited at the fork. If
  // false, the status must name SIGSEGV itself.
  const bool handed_on = (before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL;
  ::kill(child, SIGSEGV);
  int status = 0;
  // Reaping the child first makes sure its handler has finished writing before the pty is drained.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && (handed_on || WTERMSIG(status) == SIGSEGV)) << status;
  EXPECT_EQ(pty.Drain(), std::string(kTerminalEnterSequence) + std::string(kTerminalCancelSequence) +
                             std::string(kKittyDeleteImages) + std::string(kTerminalRestoreSequence));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace host
