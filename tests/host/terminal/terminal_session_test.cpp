/*
 * Runs a TerminalSession on the slave side of a pseudo-terminal and checks it from outside: the
 * mode through tcgetattr, the bytes written through the master side. The mode tests save the mode
 * before Enter and compare it after the session has put it back, by an explicit call or by its
 * destructor. A pipe serves as the file that is no terminal.
 */
#include "host/terminal/terminal_session.h"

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
    // Drain also empties the master side, so the next Drain sees only what Restore writes.
    EXPECT_EQ(pty.Drain(), kTerminalEnterSequence);

    session.Restore();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(SameMode(before, after));
    EXPECT_EQ(pty.Drain(), kTerminalRestoreSequence);
    session.Restore();
    EXPECT_EQ(pty.Drain(), "") << "restoring twice writes nothing more";
  }
  // The session has been destroyed by now; after an explicit Restore its destructor must write
  // nothing either.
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
  // With the write end still open, a non-blocking read of an empty pipe returns -1, while a stray
  // byte would make it 1. A blocking read would hang here.
  EXPECT_LE(::read(pipe_fds[0], &byte, 1), 0) << "nothing written";
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace host
