// SDL2 only for the window and chafa only for the terminal: the other hosts run without loading
// them, and a host asked for where its library cannot be loaded fails in one line that names
// what is missing.
#include <gtest/gtest.h>

#include <string>

#include "host/load_module.h"
#include "host/program_run.h"

namespace host {
namespace {

class HostModules : public ::testing::Test {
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

// A program whose own path cannot be read loads no module, rather than one named from the
// directory it was started in.
TEST(HostModulePath, BesideTheProgramAndNeverFromTheCurrentDirectory) {
  constexpr char kFile[] = "../lib/retroview/retroview-window.so";
  EXPECT_EQ(ModulePathFrom("/usr/bin/retroview", kFile),
            std::filesystem::path("/usr/lib/retroview/retroview-window.so"));
  EXPECT_TRUE(ModulePathFrom("", kFile).empty());
  EXPECT_TRUE(ModulePathFrom("bin/retroview", kFile).empty());
}

bool LoadedSdl(const std::string& loader_lines) { return loader_lines.find("libSDL2") != std::string::npos; }
bool LoadedChafa(const std::string& loader_lines) { return loader_lines.find("libchafa") != std::string::npos; }

TEST_F(HostModules, TheHeadlessHostRunsWithoutSdlOrChafa) {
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
  EXPECT_FALSE(LoadedChafa(lines));
}

TEST_F(HostModules, TheTerminalHostChosenForWantOfADisplayRunsWithoutSdl) {
  ProgramRun run(Setup({}));
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.ReadUntil("picture.pcx")) << "the list in the terminal";
  run.Type("\x1b");
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(LoadedSdl(run.Errors()));
  EXPECT_TRUE(LoadedChafa(run.Errors())) << "the terminal host's module, which draws with chafa";
}

// A library that cannot be loaded stands in for one that is not installed: the loader finds an
// empty file of its name first and refuses it.
struct MissingLibrary {
  const char* file;
  std::vector<std::string> args;
  const char* line;  // how the one line starts
  const char* package;
};

TEST_F(HostModules, AHostWhoseLibraryCannotBeLoadedFailsInOneLine) {
  const MissingLibrary cases[] = {
      {"libSDL2-2.0.so.0", {"--host", "window"}, "retroview: cannot open a window: SDL2 cannot be loaded (",
       "libsdl2-2.0-0"},
      {"libchafa.so.0", {"--host", "terminal"}, "retroview: cannot run in the terminal: chafa cannot be loaded (",
       "libchafa0"},
  };
  for (const MissingLibrary& c : cases) {
    testing_support::TempDir libraries;
    libraries.Write(c.file, {});
    ProgramSetup setup = Setup(c.args);
    setup.in_terminal = false;
    setup.env = {{"LD_LIBRARY_PATH", libraries.path().string()}, {"DISPLAY", DeadDisplay()}};
    ProgramRun run(setup);
    ASSERT_TRUE(run.started());
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.file << ": " << status;
    const std::string errors = run.Errors();
    EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
    EXPECT_NE(errors.find(c.package), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
  }
}

}  // namespace
}  // namespace host
