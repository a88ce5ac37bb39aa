#include "host/common/stop_signals.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal_pty.h"
#include "host/terminal/terminal_session.h"

namespace host {
namespace {

// The waits end as soon as the child has answered; the bound is only for a child that never
// does, and is far beyond what a loaded machine running a sanitizer build takes (a child of a
// large sanitized process has been seen to need more than five seconds to die).
constexpr auto kPatience = std::chrono::seconds(60);

// Reads one byte from fd; 0 when none came in time.
char AwaitByte(int fd) {
  pollfd entry{fd, POLLIN, 0};
  char byte = 0;
  const int ms = static_cast<int>(std::chrono::milliseconds(kPatience).count());
  if (::poll(&entry, 1, ms) != 1 || ::read(fd, &byte, 1) != 1) return 0;
  return byte;
}

// The status of child once it has ended; -1 if it did not in time.
int AwaitEnd(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

void Tell(int fd, char byte) { (void)!::write(fd, &byte, 1); }

// A child that dumps no core when the signals the tests send it end it.
pid_t ForkWithoutCore() {
  const pid_t child = ::fork();
  if (child == 0) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return child;
}

// A process that holds the terminal as the terminal host does, and tells the test through a
// pipe when it is ready ('r') and when it has taken a stop ('s').
pid_t StartTerminalChild(const Pty& pty, int tell_fd, bool ignore_sigpipe) {
  const pid_t child = ForkWithoutCore();
  if (child != 0) return child;
  ::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
  TerminalSession session(pty.slave(), pty.slave());
  if (!session.Enter(nullptr)) ::_exit(90);
  InstallStopSignals();
  Tell(tell_fd, 'r');
  // Alive for longer than the test waits for it, however slowly the test runs.
  const auto end = std::chrono::steady_clock::now() + 2 * kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (TakeStopSignal() != 0) Tell(tell_fd, 's');
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::_exit(91);
}

struct SignalCase {
  int signal_number;
  int times;  // the stop signals end the process at the second
};

// A handler the process had before the terminal was taken (a sanitizer's, in such a build):
// it is handed the signal after the restore and ends the process its own way.
bool HadHandler(int signal_number) {
  struct sigaction action {};
  ::sigaction(signal_number, nullptr, &action);
  if ((action.sa_flags & SA_SIGINFO) != 0) return true;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

TEST(StopSignals, TheFatalSignalsAreEveryOneWhoseDefaultEndsTheProcess) {
  const std::span<const int> fatal = FatalSignals();
  for (int expected : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGQUIT,
                       SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO, SIGPWR, SIGRTMIN, SIGRTMIN + 1,
                       SIGRTMAX}) {
    EXPECT_NE(std::find(fatal.begin(), fatal.end(), expected), fatal.end()) << strsignal(expected);
  }
  for (int not_fatal : {SIGINT, SIGTERM, SIGHUP, SIGKILL, SIGCHLD, SIGWINCH, SIGCONT, SIGURG, SIGTSTP}) {
    EXPECT_EQ(std::find(fatal.begin(), fatal.end(), not_fatal), fatal.end()) << strsignal(not_fatal);
  }
}

TEST(StopSignals, EverySignalThatEndsTheProcessPutsTheTerminalBackAndEndsItByThatSignal) {
  std::vector<SignalCase> cases = {{SIGINT, 2}, {SIGTERM, 2}, {SIGHUP, 2}};
  for (int fatal : FatalSignals()) {
    // The real-time signals all go one way: the first, one between and the last stand for them.
    if (fatal > SIGRTMIN + 1 && fatal < SIGRTMAX) continue;
    cases.push_back({fatal, 1});
  }
  for (const SignalCase& c : cases) {
    const std::string name = strsignal(c.signal_number);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = StartTerminalChild(pty, pipe_fds[1], false);
    ASSERT_GT(child, 0);
    ASSERT_EQ(AwaitByte(pipe_fds[0]), 'r') << name;
    for (int i = 1; i < c.times; ++i) {
      ::kill(child, c.signal_number);
      EXPECT_EQ(AwaitByte(pipe_fds[0]), 's') << name << ": the first stop signal is a stop";
    }
    ::kill(child, c.signal_number);
    const int status = AwaitEnd(child);
    if (HadHandler(c.signal_number)) {
      EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status)) << name << ": status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << name << ": status " << status;
    }
    const std::string shown = pty.Drain();
    const std::string restored = std::string(kTerminalCancelSequence) + std::string(kTerminalRestoreSequence);
    EXPECT_EQ(shown, std::string(kTerminalEnterSequence) + restored) << name;
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(SameMode(before, after)) << name;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
}

int g_handed_fd = -1;
int g_handed_terminal = -1;

// A crash handler of the process's own: it tells whether the terminal was back when it came.
void OwnCrashHandler(int, siginfo_t*, void*) {
  termios now{};
  const bool restored = ::tcgetattr(g_handed_terminal, &now) == 0 && (now.c_lflag & ICANON) != 0;
  Tell(g_handed_fd, restored ? 'p' : 'x');
  ::_exit(77);
}

TEST(StopSignals, ACrashHandlerThatWasThereIsHandedTheSignalAfterTheRestore) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ForkWithoutCore();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_handed_fd = pipe_fds[1];
    g_handed_terminal = pty.slave();
    struct sigaction own {};
    sigemptyset(&own.sa_mask);
    own.sa_sigaction = OwnCrashHandler;
    own.sa_flags = SA_SIGINFO;
    ::sigaction(SIGTRAP, &own, nullptr);
    TerminalSession session(pty.slave(), pty.slave());
    if (!session.Enter(nullptr)) ::_exit(90);
    Tell(pipe_fds[1], 'r');
    std::this_thread::sleep_for(2 * kPatience);
    ::_exit(91);
  }
  ASSERT_EQ(AwaitByte(pipe_fds[0]), 'r');
  ::kill(child, SIGTRAP);
  EXPECT_EQ(AwaitByte(pipe_fds[0]), 'p') << "the handler came after the terminal was back";
  const int status = AwaitEnd(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << status;
  EXPECT_EQ(pty.Drain(), std::string(kTerminalEnterSequence) + std::string(kTerminalCancelSequence) +
                             std::string(kTerminalRestoreSequence));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(StopSignals, AnIgnoredSignalStaysIgnored) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = StartTerminalChild(pty, pipe_fds[1], true);
  ASSERT_GT(child, 0);
  ASSERT_EQ(AwaitByte(pipe_fds[0]), 'r');
  ::kill(child, SIGPIPE);
  ::kill(child, SIGTERM);
  EXPECT_EQ(AwaitByte(pipe_fds[0]), 's') << "alive after SIGPIPE, and stopping";
  ::kill(child, SIGTERM);
  const int status = AwaitEnd(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

int g_restoring_fd = -1;

// A restore that never ends, as a write to a terminal that takes no more output would not.
void HangingRestore() {
  Tell(g_restoring_fd, 'h');
  for (;;) ::pause();
}

TEST(StopSignals, ASecondSignalWhileRestoringEndsAtOnce) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ForkWithoutCore();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_restoring_fd = pipe_fds[1];
    SetRestoreBeforeDeath(HangingRestore);
    InstallStopSignals();
    Tell(pipe_fds[1], 'r');
    std::this_thread::sleep_for(2 * kPatience);
    ::_exit(91);
  }
  ASSERT_EQ(AwaitByte(pipe_fds[0]), 'r');
  ::kill(child, SIGUSR1);
  ASSERT_EQ(AwaitByte(pipe_fds[0]), 'h');
  ::kill(child, SIGINT);
  const int status = AwaitEnd(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(StopSignals, StopSignalsAreTakenOnceAndResizeIsNoted) {
  InstallStopSignals();
  EXPECT_EQ(TakeStopSignal(), 0);
  ::raise(SIGTERM);
  EXPECT_EQ(TakeStopSignal(), SIGTERM);
  EXPECT_EQ(TakeStopSignal(), 0);
  EXPECT_FALSE(TakeResize());
  ::raise(SIGWINCH);
  EXPECT_TRUE(TakeResize());
  EXPECT_FALSE(TakeResize());
  RemoveStopSignals();
}

}  // namespace
}  // namespace host
