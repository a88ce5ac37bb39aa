// The line the hosts write on standard error when a list error ended the program.
#include "host/cli/ending.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "host/program_run.h"
#include "host/cli/run.h"
#include "support/run_result.h"

namespace host {
namespace {

using HeadlessResult = testing_support::RunResult;

// Runs the command line inside this process and returns its status with what it wrote on standard
// error. The pointers in argv lead into the strings of args, so args must not change once they are
// taken.
HeadlessResult RunHeadless(std::vector<std::string> args) {
  args.insert(args.begin(), {"retroview", "--host", "headless"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return testing_support::RunKeepingErrors([&] {
    // The command line ignores SIGPIPE for the process; the tests after this one see it as it was.
    struct sigaction sigpipe {};
    ::sigaction(SIGPIPE, nullptr, &sigpipe);
    const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data());
    ::sigaction(SIGPIPE, &sigpipe, nullptr);
    return status;
  });
}

TEST(Ending, AListErrorThatEndsTheProgramIsSaidWithWhatItMeans) {
  // The script has a directory of its own, so that it does not show up as an entry in a listed
  // one.
  testing_support::TempDir crowded, empty, fine, scripts;
  // 400 entries against a heap of 10 KB leave under 26 bytes for each.
  for (int i = 0; i < 400; ++i) crowded.Write("F" + std::to_string(i) + ".PCX", {});
  fine.Write("A.PCX", {});
  const std::string leave = scripts.Write("leave.txt", {'k', 'e', 'y', ' ', 'E', 's', 'c', '\n'}).string();
  struct Case {
    std::vector<std::string> args;
    std::string line;  // "" for nothing at all
  } cases[] = {
      {{"--heap-kb", "10", crowded.path().string()},
       "retroview: the directory list failed: Error 8 (not enough memory for 400 entries; --heap-kb is 10)\n"},
      {{empty.path().string()}, "retroview: the directory list failed: Error 18 (nothing to list: the directory is "
                                "empty, or none of it can be read)\n"},
      {{"--heap-kb", "0", fine.path().string()},
       "retroview: the directory list could not be made: Status 8 (not enough memory for the list; --heap-kb is 0)\n"},
      {{"--script", leave, fine.path().string()}, ""},
  };
  // A list error still ends with status 0, so the message is the only sign of it. The whole of
  // standard error is compared, which also proves that the run left by Esc writes nothing.
  for (const Case& c : cases) {
    const HeadlessResult run = RunHeadless(c.args);
    EXPECT_EQ(run.status, 0) << c.line;
    EXPECT_EQ(run.errors, c.line);
  }
}

TEST(Ending, EveryCodeTheListEndsWithHasAMeaning) {
  // A code without a meaning of its own falls back to "DOS error" and its number, as 83 does
  // below; finding that text here would mean a code was forgotten.
  for (uint16_t code : {2, 3, 4, 5, 8, 15, 18, 21, 1000}) {
    EXPECT_EQ(ListErrorMeaning(code).find("DOS error"), std::string::npos) << code;
  }
  EXPECT_EQ(ListErrorMeaning(83), "DOS error 83");
}

TEST(Ending, TheTerminalHostSaysItOnceTheTerminalIsBack) {
  if (!std::filesystem::exists(testing_support::ProgramPath())) GTEST_SKIP() << "the program is not built";
  testing_support::TempDir empty;
  ProgramSetup setup;
  setup.args = {"--host", "terminal", empty.path().string()};
  ProgramRun run(setup);
  ASSERT_TRUE(run.started());
  // The messages are read after the program has ended, so they are complete.
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // rfind from position 0 matches only at the very start, so nothing may come before the message,
  // such as a terminal sequence. The explanation after the bracket is left open.
  EXPECT_EQ(run.Errors().rfind("retroview: the directory list failed: Error 18 (", 0), 0u) << run.Errors();
}

}  // namespace
}  // namespace host
