/*
 * Checks mode changes on a pseudo-terminal, the notes that signals leave behind, and the margin by
 * which sleeps are cut short. The session tests compare termios before and after and read the
 * output from the master side. The signal tests raise real signals, so the handlers are installed
 * first, then removed again or left to a child process that ends. The WakeMargin tests hand sleep
 * lengths and lateness in nanoseconds straight to Woke, so no time is really slept.
 */
#include "host/terminal_session.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <string>

#include "host/terminal_pty.h"

namespace host {
namespace {

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(TerminalSession, EntersRawModeAndPutsEverythingBack) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  {
    TerminalSession session(pty.slave(), pty.slave());
    std::string error;
    ASSERT_TRUE(session.Enter(&error)) << error;
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl+C still interrupts";
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE) << "no suspending with the terminal raw";
    EXPECT_EQ(pty.Drain(), kTerminalEnterSequence);

    session.Restore();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(SameMode(before, after));
    EXPECT_EQ(pty.Drain(), kTerminalRestoreSequence);
    session.Restore();
    EXPECT_EQ(pty.Drain(), "") << "restoring twice writes nothing more";
  }
  EXPECT_EQ(pty.Drain(), "");
}

TEST(TerminalSession, RestoreSequenceShowsCursorAndLeavesAlternateScreen) {
  const std::string restore(kTerminalRestoreSequence);
  EXPECT_NE(restore.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?1049l"), std::string::npos);
}

TEST(TerminalSession, DestructorRestores) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  {
    TerminalSession session(pty.slave(), pty.slave());
    ASSERT_TRUE(session.Enter(nullptr));
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_TRUE(SameMode(before, after));
}

TEST(TerminalSession, RefusesWhatIsNoTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  TerminalSession session(pipe_fds[0], pipe_fds[1]);
  std::string error;
  EXPECT_FALSE(session.Enter(&error));
  EXPECT_FALSE(session.Active());
  EXPECT_NE(error.find("not a terminal"), std::string::npos);
  char byte;
  ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  // The read is non-blocking, so an empty pipe gives -1 at once instead of waiting for a byte.
  EXPECT_LE(::read(pipe_fds[0], &byte, 1), 0) << "nothing written";
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(TerminalSession, StopSignalsAreTakenOnceAndResizeIsNoted) {
  InstallTerminalSignals();
  EXPECT_EQ(TakeStopSignal(), 0);
  ::raise(SIGTERM);
  // raise returns only after the handler has run, so the signal can be taken at once. Taking it
  // clears it, hence the 0 that follows.
  EXPECT_EQ(TakeStopSignal(), SIGTERM);
  EXPECT_EQ(TakeStopSignal(), 0);
  EXPECT_FALSE(TakeResize());
  ::raise(SIGWINCH);
  EXPECT_TRUE(TakeResize());
  EXPECT_FALSE(TakeResize());
  RemoveTerminalSignals();
}

TEST(WakeMargin, SleepsNeverReachTheMomentAsked) {
  const WakeMargin margin;
  const int64_t m = margin.MarginNs();
  EXPECT_EQ(m, WakeMargin::kStartNs);
  // A wait no longer than the margin leaves nothing to sleep, and a negative one counts as zero.
  // Beyond that the budget is the wait minus the margin.
  EXPECT_EQ(margin.BudgetNs(-5), 0);
  EXPECT_EQ(margin.BudgetNs(0), 0);
  EXPECT_EQ(margin.BudgetNs(m), 0);
  EXPECT_EQ(margin.BudgetNs(m + 1), 1);
  EXPECT_EQ(margin.BudgetNs(10'000'000), 10'000'000 - m);
  // A quarter of 14,268,000 ns is 3,567,000 ns, so even the largest margin leaves over three
  // quarters of such a wait for sleeping.
  EXPECT_LT(WakeMargin::kMostNs, 14'268'000 / 4) << "still sleeps through most of a frame";
}

// Wakes 1 in every `every` sleeps late_rare_ns late, the others late_ns late.
struct WakePattern {
  const char* name;
  int64_t late_ns;
  int64_t late_rare_ns;
  // With 1 every sleep is late_rare_ns late; with 10 it is sleeps 10, 20, 30 and so on, 200 of the
  // 2000.
  int every;
  // Both bounds are inclusive; equal bounds pin the margin to one value, as for "stalls only".
  int64_t least_margin_ns;
  int64_t most_margin_ns;
};

TEST(WakeMargin, FollowsHowLateTheSleepsWake) {
  constexpr int64_t us = 1'000;
  const WakePattern patterns[] = {
      {"punctual", 5 * us, 5 * us, 1, WakeMargin::kLeastNs, 80 * us},
      {"always 300 us late", 300 * us, 300 * us, 1, 300 * us, 300 * us + WakeMargin::kGuardNs + 30 * us},
      {"a lone stall among punctual wakes", 5 * us, 5'000 * us, 1000, WakeMargin::kLeastNs, 100 * us},
      {"one in ten 2 ms late", 100 * us, 2'000 * us, 10, 100 * us, 400 * us},
      {"stalls only", 50'000 * us, 50'000 * us, 1, WakeMargin::kMostNs, WakeMargin::kMostNs},
      {"woken early by input", -1'000 * us, -1'000 * us, 1, WakeMargin::kStartNs, WakeMargin::kStartNs},
  };
  {
    WakeMargin margin;
    for (int i = 0; i < 2000; ++i) margin.Woke(WakeMargin::kLearnFromNs - 1, 0);
    EXPECT_EQ(margin.MarginNs(), WakeMargin::kStartNs) << "short sleeps, which wake more punctually, teach nothing";
  }
  for (const WakePattern& p : patterns) {
    WakeMargin margin;
    // With every at 1000 the stalls fall on sleeps 1000 and 2000, so the margin is read straight
    // after a 5 ms stall and must still be at most 100 us.
    for (int i = 1; i <= 2000; ++i) margin.Woke(14'000'000, i % p.every == 0 ? p.late_rare_ns : p.late_ns);
    EXPECT_GE(margin.MarginNs(), p.least_margin_ns) << p.name;
    EXPECT_LE(margin.MarginNs(), p.most_margin_ns) << p.name;
  }
}

TEST(TerminalSessionDeathTest, SecondStopSignalEndsAtOnceWithTerminalBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process. The second SIGINT must end it with code 130 (128 + 2);
  // getting as far as _Exit(1) gives 1 and fails the test.
  EXPECT_EXIT(
      {
        Pty pty;
        TerminalSession session(pty.slave(), pty.slave());
        session.Enter(nullptr);
        InstallTerminalSignals();
        ::raise(SIGINT);
        ::raise(SIGINT);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
}  // namespace host
