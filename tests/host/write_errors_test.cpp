// The built program's own handling of output that cannot be written: a full disk, a closed
// standard output, a pipe whose reader has gone. Each is status 2 with a message, never a
// silent success nor a death by SIGPIPE.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/machine_fixture.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to pass the environment on.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What the child finds as its standard output: a device that is always full, no open descriptor,
// or a pipe whose read end is closed.
enum class Stdout { DevFull, Closed, GoneReader };

struct Ended {
  bool by_signal = false;
  int status = 0;  // the exit status, or the signal
  std::string errors;
};

// Spawns the built program, waits for it and gathers how it ended and what it wrote to standard
// error, which goes to errors_file. That file is truncated when opened, so one path serves run
// after run.
Ended RunProgram(std::vector<std::string> args, Stdout out, const fs::path& errors_file) {
  args.insert(args.begin(), testing_support::ProgramPath().string());
  // argv points into the strings of args, which must not change between here and the spawn. The
  // list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int pipe_fds[2] = {-1, -1};
  switch (out) {
    case Stdout::DevFull:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case Stdout::Closed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case Stdout::GoneReader:
      // The read end is closed before the child starts, so even its first write finds no reader.
      EXPECT_EQ(::pipe(pipe_fds), 0);
      ::close(pipe_fds[0]);
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
      break;
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  Ended ended;
  // posix_spawn returns the error number itself and does not report through errno.
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0) return ended;
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  // A death by SIGPIPE would show here; status then holds the signal's number, as there is no exit
  // status.
  ended.by_signal = WIFSIGNALED(wait_status);
  ended.status = ended.by_signal ? WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
  const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(errors_file);
  ended.errors.assign(bytes.begin(), bytes.end());
  return ended;
}

TEST(WriteErrors, AreStatusTwoWithAMessage) {
  if (!fs::exists(testing_support::ProgramPath())) GTEST_SKIP() << "the program is not built";
  testing_support::TempDir dir;
  // The script and the drive directory serve the two trace cases; the help and version cases do
  // not name them.
  const std::string script = (dir.path() / "s.txt").string();
  std::ofstream(script) << "until-idle\nkey Esc\n";
  const std::string drive = dir.MakeDir("drive").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Stdout out;
    std::string error;
  };
  // The words after the last colon are the system's texts for ENOSPC, EBADF and EPIPE. "Bad file"
  // is only the start of its text, which is enough because the check below searches for a part.
  const std::vector<Case> cases = {
      {"help to a full disk", {"--help"}, Stdout::DevFull, "cannot write to standard output: No space left on device"},
      {"version to a closed stdout", {"--version"}, Stdout::Closed, "cannot write to standard output: Bad file"},
      {"help to a pipe nobody reads", {"--help"}, Stdout::GoneReader, "cannot write to standard output: Broken pipe"},
      {"trace to a full disk", {"--host", "headless", "--script", script, "--trace", "/dev/stdout", drive},
       Stdout::DevFull, "cannot write the trace file '/dev/stdout': No space left on device"},
      {"trace to a pipe nobody reads", {"--host", "headless", "--script", script, "--trace", "/dev/stdout", drive},
       Stdout::GoneReader, "cannot write the trace file '/dev/stdout': Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended ended = RunProgram(c.args, c.out, dir.path() / "errors.txt");
    EXPECT_FALSE(ended.by_signal) << "signal " << ended.status;
    EXPECT_EQ(ended.status, 2) << ended.errors;
    EXPECT_NE(ended.errors.find("retroview: " + c.error), std::string::npos) << ended.errors;
  }
}

}  // namespace
