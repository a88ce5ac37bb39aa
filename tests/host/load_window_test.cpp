// SDL2 only for the window: the headless and terminal hosts run without loading it, and a window
// asked for where SDL2 cannot be loaded fails in one line that names what is missing.
#include <gtest/gtest.h>

#include <string>

#include "host/program_run.h"

namespace host {
namespace {

class LoadWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing_support::ProgramPath())) GTEST_SKIP() << "the program is not built";
    dir_.Write("PICTURE.PCX", {1, 2, 3});
    const std::string leave = "until-idle\nkey Esc\n";
    script_ = scripts_.Write("leave.txt", {leave.begin(), leave.end()});
  }
  // The dynamic loader says on standard error which libraries it loads.
  ProgramSetup Setup(std::vector<std::string> args) {
    ProgramSetup setup;
    args.push_back(dir_.path().string());
    setup.args = args;
    setup.env = {{"LD_DEBUG", "libs"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    return setup;
  }
  testing_support::TempDir dir_, scripts_;
  std::filesystem::path script_;
};

bool LoadedSdl(const std::string& loader_lines) { return loader_lines.find("libSDL2") != std::string::npos; }

TEST_F(LoadWindow, TheHeadlessHostRunsWithoutSdl) {
  ProgramSetup setup = Setup({"--host", "headless", "--script", script_.string()});
  setup.in_terminal = false;
  // A display named makes no difference to a headless run.
  setup.env.push_back({"DISPLAY", DeadDisplay()});
  ProgramRun run(setup);
  ASSERT_TRUE(run.started());
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string lines = run.Errors();
  EXPECT_NE(lines.find("libstdc++"), std::string::npos) << "the loader's lines are there";
  EXPECT_FALSE(LoadedSdl(lines));
}

TEST_F(LoadWindow, TheTerminalHostChosenForWantOfADisplayRunsWithoutSdl) {
  ProgramRun run(Setup({}));
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.ReadUntil("picture.pcx")) << "the list in the terminal";
  run.Type("\x1b");
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(LoadedSdl(run.Errors()));
}

// An SDL2 that cannot be loaded stands in for one that is not installed: the loader finds this
// empty file first and refuses it.
TEST_F(LoadWindow, AWindowWithoutAnSdlThatLoadsFailsInOneLine) {
  testing_support::TempDir libraries;
  libraries.Write("libSDL2-2.0.so.0", {});
  ProgramSetup setup = Setup({"--host", "window"});
  setup.in_terminal = false;
  setup.env = {{"LD_LIBRARY_PATH", libraries.path().string()}, {"DISPLAY", DeadDisplay()}};
  ProgramRun run(setup);
  ASSERT_TRUE(run.started());
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string errors = run.Errors();
  EXPECT_EQ(errors.rfind("retroview: cannot open a window: SDL2 cannot be loaded (", 0), 0u) << errors;
  EXPECT_NE(errors.find("libsdl2-2.0-0"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
}

}  // namespace
}  // namespace host
