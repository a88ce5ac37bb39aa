// Which host the program runs on when the display cannot be opened.
#include <gtest/gtest.h>

#include <string>

#include "host/program_run.h"
#include "host/terminal/terminal_session.h"

namespace host {
namespace {

// Runs the built program on a folder holding one small file, under display variables the test
// sets, to see what follows when no display can be opened. Left to choose, the program falls back
// to the terminal and reports no error; told to use a window, it exits with status 1 and a
// one-line reason.
class HostChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing_support::ProgramPath())) GTEST_SKIP() << "the program is not built";
    dir_.Write("PICTURE.PCX", {1, 2, 3});
  }
  ProgramSetup Setup(std::vector<std::string> args, const std::string& display) {
    ProgramSetup setup;
    args.push_back(dir_.path().string());
    setup.args = args;
    // Set here so that the session running the tests does not decide the host; only DISPLAY
    // differs between cases.
    setup.env = {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "none"}};
    return setup;
  }
  testing_support::TempDir dir_;
};

TEST_F(HostChoice, ADisplayThatDoesNotAnswerLeadsToTheTerminal) {
  ProgramRun run(Setup({}, DeadDisplay()));
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.ReadUntil(std::string(kTerminalEnterSequence))) << run.TakeScreen() << run.Errors();
  EXPECT_TRUE(run.ReadUntil("picture.pcx")) << "the list in the terminal";
  // Esc makes the program leave, so that Wait has an exit to collect.
  run.Type("\x1b");
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(run.Errors(), "");
}

TEST_F(HostChoice, AWindowAskedForWithoutADisplayFailsInOneLine) {
  struct Case {
    std::string display;
    std::string message;
  };
  const Case cases[] = {
      {DeadDisplay(), "retroview: cannot open a window: the display DISPLAY=" + DeadDisplay() + " does not answer"},
      {"", "retroview: cannot open a window: no display is named"},
  };
  for (const Case& c : cases) {
    ProgramSetup setup = Setup({"--host", "window"}, c.display);
    setup.in_terminal = false;
    ProgramRun run(setup);
    ASSERT_TRUE(run.started());
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.display << ": " << status;
    const std::string errors = run.Errors();
    EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
    // The first newline must be the last character. Empty output would also pass, as npos equals
    // an unsigned 0 - 1, so the prefix check above must stay.
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
  }
}

}  // namespace
}  // namespace host
