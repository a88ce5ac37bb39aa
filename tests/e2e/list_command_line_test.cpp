// The command line as a user meets it: the help, and the exit statuses of the headless host
// for a bad start, a script that cannot be run, a wait that fails, and a program that outlives
// its script.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/list_harness.h"
#include "host/cli/run.h"

namespace list_e2e {
namespace {

// Status and standard error come from the base; this adds standard output, where the help text is
// looked for.
struct CommandLineResult : testing_support::RunResult {
  std::string out;
};

// Calls the host's entry function inside the test process, so the status is a return value and no
// program is started.
CommandLineResult RunCommandLine(std::vector<std::string> args) {
  args.insert(args.begin(), "retroview");
  // These pointers lead into the strings of args, so the program name has to be inserted before
  // them: a later insert would move the strings and leave the pointers dangling. The closing null
  // is not counted in argc, as for main.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  CommandLineResult result;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  result.status = host::RunCommandLine(static_cast<int>(args.size()), argv.data());
  result.errors = testing::internal::GetCapturedStderr();
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

TEST(CommandLine, HelpListsEveryOption) {
  const CommandLineResult help = RunCommandLine({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"[options] [DIR | FILE]", "--host window|terminal|headless", "--display vga|ega|cga|mcga|pga|mono",
                           "--root DIR", "--clock real|virtual", "--heap-kb N", "--script FILE", "--trace FILE",
                           "--help", "--version"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

TEST(CommandLine, ExitStatusTellsHowTheRunEnded) {
  struct Case {
    const char* what;
    std::string script;  // "" for no script file at all
    std::vector<std::string> extra;
    int status;
    const char* message;  // part of standard error
  };
  // Reported line numbers count comments and blank lines: "key Bogus" follows one of each, hence
  // script.txt:3. The two unmet waits differ: until-mode is tried and ends with 3, while an
  // until-idle that can never be met ends with 2, like a bad script. The mode is read as
  // hexadecimal, so 13 comes back as 13h.
  const Case cases[] = {
      {"orderly end", "key Esc\n", {}, 0, ""},
      {"bad script line", "# a comment\n\nkey Bogus\n", {}, 2, "script.txt:3: unknown key 'Bogus'"},
      {"bad time", "wait 10\nwait soon\n", {}, 2, "script.txt:2:"},
      {"script missing", "", {"--script", "no-such-script.txt"}, 2, "retroview: cannot read the script"},
      {"unknown option", "key Esc\n", {"--colour"}, 2, "unknown option '--colour'"},
      {"bad display", "key Esc\n", {"--display", "hercules"}, 2, "--display: 'hercules'"},
      {"start directory missing", "key Esc\n", {"no-such-dir"}, 2, "does not exist"},
      {"mode never reached", "until-mode 13 100\n", {}, 3, "script.txt:1: until-mode 13h"},
      {"an idle wait that can never be met", "until-idle 100\n", {}, 2,
       "script.txt:1: until-idle 100 can never be met"},
      {"program outlives the script", "wait 10\n", {}, 124, "still running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.AddFile("a.pcx", {});
    std::vector<std::string> args = {"--host", "headless"};
    // "script missing" skips this block and passes its own --script through extra.
    if (!c.script.empty()) {
      const std::string path = session.Out("script.txt");
      std::ofstream(path, std::ios::binary) << c.script;
      args.insert(args.end(), {"--script", path});
    }
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // "no-such-dir" is itself the directory argument, so the session's drive is not added as a
    // second one. Only the first extra is compared.
    if (c.extra.empty() || c.extra[0] != "no-such-dir") args.push_back(session.Drive().string());
    const CommandLineResult run = RunCommandLine(args);
    EXPECT_EQ(run.status, c.status);
    // A substring is enough, as the script's full path differs with the session's folder.
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // One line a message, each under the program's name.
    std::istringstream lines(run.errors);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("retroview: ", 0), 0u) << line;
  }
}

}  // namespace
}  // namespace list_e2e
