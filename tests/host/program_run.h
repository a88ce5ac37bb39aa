#pragma once
// The built program run as a person runs it: in a terminal of its own (a pseudo-terminal whose
// master side the test types into and reads), or with no terminal at all; its standard error
// kept apart, its environment as the test sets it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/machine_fixture.h"

namespace host {

struct ProgramSetup {
  std::filesystem::path program;  // empty: the built program
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set; an empty value unsets
  bool in_terminal = true;
  int cols = 80;
  int rows = 25;
};

class ProgramRun {
 public:
  explicit ProgramRun(const ProgramSetup& setup) {
    errors_path_ = errors_dir_.path() / "stderr.txt";
    const int errors_fd = ::open(errors_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int slave = -1;
    if (setup.in_terminal) {
      winsize size{};
      size.ws_col = static_cast<unsigned short>(setup.cols);
      size.ws_row = static_cast<unsigned short>(setup.rows);
      if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
      ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    const std::string program = (setup.program.empty() ? testing_support::ProgramPath() : setup.program).string();
    std::vector<std::string> args = setup.args;
    args.insert(args.begin(), program);
    pid_ = ::fork();
    if (pid_ != 0) {
      if (slave >= 0) ::close(slave);
      ::close(errors_fd);
      return;
    }
    if (slave >= 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      if (slave > STDERR_FILENO) ::close(slave);
    } else {
      const int none = ::open("/dev/null", O_RDWR);
      ::dup2(none, STDIN_FILENO);
      ::dup2(none, STDOUT_FILENO);
    }
    ::dup2(errors_fd, STDERR_FILENO);
    // Under the leak checker: what SDL's libraries keep is theirs, not the program's.
    const std::string suppressions = std::filesystem::path(__FILE__).parent_path() / "sdl_leaks.supp";
    ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 1);
    for (const auto& [name, value] : setup.env) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ~ProgramRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Type(const std::string& bytes) const { (void)!::write(master_, bytes.data(), bytes.size()); }
  void Resize(int cols, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Reads what the program writes to its terminal until it has written text after what the
  // last call found (true), or timeout_ms passed.
  bool ReadUntil(const std::string& text, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t at;
    while ((at = screen_.find(text, found_end_)) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    found_end_ = at + text.size();
    return true;
  }
  // Everything written to the terminal since the last call.
  std::string TakeScreen() {
    while (ReadSome(50)) {
    }
    found_end_ = 0;
    return std::exchange(screen_, {});
  }

  // The wait status once the program ended, within timeout_ms; -1 if it still runs (it is then
  // killed when the test ends).
  int Wait(int timeout_ms = 5000) {
    if (status_ >= 0) return status_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      // The terminal is drained meanwhile, so the program never blocks on its output.
      if (master_ >= 0) ReadSome(0);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return status_ = status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  std::string Errors() const { return testing_support::ReadFileText(errors_path_); }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd entry{master_, POLLIN, 0};
    if (master_ < 0 || ::poll(&entry, 1, timeout_ms) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  testing_support::TempDir errors_dir_;
  std::filesystem::path errors_path_;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string screen_;
  size_t found_end_ = 0;
};

// A display number no X server answers at.
inline std::string DeadDisplay() {
  for (int n = 87; n < 200; ++n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
  }
  return ":199";
}

}  // namespace host
