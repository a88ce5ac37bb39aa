// SDL2 only for the window and chafa only for the terminal: the other hosts run without loading
// them, and a host asked for where its library cannot be loaded fails in one line that names
// what is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/load_module.h"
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

// The folder is fixed when the program is built, the build tree's own, whatever folder the
// program is started from or copied to.
TEST(HostModuleFolder, IsTheBuildTreesOwn) {
  EXPECT_TRUE(HostModuleFolder().is_absolute()) << HostModuleFolder();
  EXPECT_EQ(HostModuleFolder(), (std::filesystem::path(RETROVIEW_BUILD_DIR) / "lib" / "retroview").lexically_normal());
}

// A folder of modules laid out in a temporary folder of the test's own, which every check
// passes up to /; the cases then change the module's folder or file.
class TrustedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::permissions(base_.path(), std::filesystem::perms(0755));
    folder_ = base_.MakeDir("modules");
    file_ = base_.Write("modules/module.so", {0x7f, 'E', 'L', 'F'});
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    std::filesystem::permissions(file_, std::filesystem::perms(0644));
    std::string why;
    const int fd = OpenTrustedFile(file_, &why);
    if (fd < 0) GTEST_SKIP() << "the temporary folder is not a safe place for code: " << why;
    ::close(fd);
  }
  // The reason the file is refused, empty when it is opened.
  std::string Refusal(const std::filesystem::path& path) {
    std::string why;
    const int fd = OpenTrustedFile(path, &why);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? std::string() : why;
  }
  testing_support::TempDir base_;
  std::filesystem::path folder_, file_;
};

constexpr uid_t kNobody = 65534;
constexpr uid_t kSelf = static_cast<uid_t>(-1);  // left as made

struct Layout {
  const char* what;
  mode_t folder_mode, file_mode;
  uid_t folder_owner, file_owner;
  const char* refusal;  // with {F} for the folder; empty: trusted
};

// text with every {F} replaced by the folder.
std::string WithFolder(std::string text, const std::filesystem::path& folder) {
  for (size_t at = 0; (at = text.find("{F}", at)) != std::string::npos; at += folder.string().size()) {
    text.replace(at, 3, folder.string());
  }
  return text;
}

TEST_F(TrustedFiles, OnlyFilesAndFoldersThatNoOneElseMayChange) {
  const Layout layouts[] = {
      {"kept by their owner", 0755, 0644, kSelf, kSelf, ""},
      {"read-only for everyone", 0555, 0444, kSelf, kSelf, ""},
      {"world-writable folder", 0777, 0644, kSelf, kSelf, "the folder {F} may be written by others"},
      {"group-writable folder", 0775, 0644, kSelf, kSelf, "the folder {F} may be written by its group"},
      {"world-writable module", 0755, 0666, kSelf, kSelf, "it may be written by others"},
      {"group-writable module", 0755, 0664, kSelf, kSelf, "it may be written by its group"},
      {"root's shared folder with the sticky bit, as /tmp", 01777, 0644, 0, kSelf, ""},
      {"module of another user", 0755, 0644, kSelf, kNobody,
       "it belongs to user nobody (uid 65534), neither root nor the user running retroview"},
      {"folder of another user", 0755, 0644, kNobody, kSelf,
       "the folder {F} belongs to user nobody (uid 65534), neither root nor the user running retroview"},
      {"another user's folder with the sticky bit", 01777, 0644, kNobody, kSelf,
       "the folder {F} belongs to user nobody (uid 65534), neither root nor the user running retroview"},
  };
  for (const Layout& layout : layouts) {
    const bool changes_owner = layout.folder_owner != kSelf || layout.file_owner != kSelf;
    if (changes_owner && ::geteuid() != 0) continue;  // only root gives files away
    ASSERT_EQ(::chown(folder_.c_str(), layout.folder_owner, kSelf), 0) << layout.what;
    ASSERT_EQ(::chown(file_.c_str(), layout.file_owner, kSelf), 0) << layout.what;
    ASSERT_EQ(::chmod(folder_.c_str(), layout.folder_mode), 0);
    ASSERT_EQ(::chmod(file_.c_str(), layout.file_mode), 0);
    EXPECT_EQ(Refusal(file_), WithFolder(layout.refusal, folder_)) << layout.what;
    ASSERT_EQ(::chown(folder_.c_str(), ::geteuid(), kSelf), 0);
    ASSERT_EQ(::chown(file_.c_str(), ::geteuid(), kSelf), 0);
  }
}

// What is checked is what was opened: where a link leads, and only a regular file that is there.
TEST_F(TrustedFiles, WhatWasOpenedIsChecked) {
  const std::filesystem::path open_folder = base_.MakeDir("open");
  std::filesystem::permissions(open_folder, std::filesystem::perms(0777));
  base_.Write("open/planted.so", {1});
  std::filesystem::create_symlink(open_folder / "planted.so", folder_ / "link.so");
  EXPECT_EQ(Refusal(folder_ / "link.so"), "the folder " + open_folder.string() + " may be written by others");
  EXPECT_EQ(Refusal(folder_), "it is not a regular file");
  EXPECT_EQ(Refusal(folder_ / "missing.so"), "it cannot be opened (No such file or directory)");
  EXPECT_EQ(Refusal("modules/module.so"), "it is not an absolute path");
}

// A copy of the program, and where its modules may come from: beside it, as a copy in any
// folder would find a lib/retroview/ that any user may make, or a folder an install would
// write into it. A planted module leaves a mark if it is ever loaded.
class PlantedModules : public HostModules {
 protected:
  void SetUp() override {
    HostModules::SetUp();
    if (IsSkipped()) return;
    std::filesystem::permissions(tree_.path(), std::filesystem::perms(0755));
    copy_ = tree_.MakeDir("bin") / "retroview";
    std::filesystem::copy_file(testing_support::ProgramPath(), copy_);
    mark_ = marks_.path() / "loaded";
  }
  // Puts file into folder (made with mode) as NAME, owned by owner.
  std::filesystem::path Plant(const std::filesystem::path& file, const std::string& folder, const char* name,
                              mode_t mode, uid_t owner = kSelf) {
    const std::filesystem::path at = tree_.MakeDir(folder);
    std::filesystem::copy_file(file, at / name, std::filesystem::copy_options::overwrite_existing);
    ::chmod(at.c_str(), mode);
    ::chown((at / name).c_str(), owner, kSelf);
    return at;
  }
  void PointCopyAt(const std::filesystem::path& folder) {
    const std::string command = std::string("'") + RETROVIEW_SET_MODULE_FOLDER + "' '" + copy_.string() + "' '" +
                                folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  ProgramSetup CopySetup(std::vector<std::string> args) {
    ProgramSetup setup = Setup(std::move(args));
    setup.program = copy_;
    setup.env.push_back({"LD_DEBUG", ""});
    setup.env.push_back({"RETROVIEW_PLANTED_MARK", mark_.string()});
    return setup;
  }
  testing_support::TempDir tree_, marks_;
  std::filesystem::path copy_, mark_;
};

TEST_F(PlantedModules, ACopyOfTheProgramLoadsNothingFromBesideIt) {
  Plant(RETROVIEW_PLANTED_MODULE, "lib/retroview", "retroview-terminal.so", 0777);
  Plant(RETROVIEW_PLANTED_MODULE, "lib/retroview", "retroview-window.so", 0777);
  // Asked for the terminal, and with no host named while a display is, which tries the window.
  for (const bool named : {true, false}) {
    ProgramSetup setup = CopySetup(named ? std::vector<std::string>{"--host", "terminal"} : std::vector<std::string>{});
    setup.env.push_back({"DISPLAY", named ? "" : DeadDisplay()});
    ProgramRun run(setup);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.ReadUntil("picture.pcx")) << "the list, by the build's own terminal host: " << run.Errors();
    run.Type("\x1b");
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(mark_)) << "the planted module ran";
  }
}

struct Planting {
  const char* what;
  const char* host;  // --host
  const char* file;  // the module planted
  mode_t folder_mode;
  uid_t owner;
  const char* line;  // the refusal, with {F} for the folder
};

TEST_F(PlantedModules, AModuleThatOthersMayHaveChangedIsRefusedInOneLine) {
  const Planting plantings[] = {
      {"in a world-writable folder", "terminal", "retroview-terminal.so", 0777, kSelf,
       "retroview: cannot run in the terminal: the terminal host {F}/retroview-terminal.so is not loaded: "
       "the folder {F} may be written by others\n"},
      {"in a group-writable folder", "terminal", "retroview-terminal.so", 0775, kSelf,
       "retroview: cannot run in the terminal: the terminal host {F}/retroview-terminal.so is not loaded: "
       "the folder {F} may be written by its group\n"},
      {"owned by another user", "terminal", "retroview-terminal.so", 0755, kNobody,
       "retroview: cannot run in the terminal: the terminal host {F}/retroview-terminal.so is not loaded: "
       "it belongs to user nobody (uid 65534), neither root nor the user running retroview\n"},
      {"as the window host", "window", "retroview-window.so", 0777, kSelf,
       "retroview: cannot open a window: the window host {F}/retroview-window.so is not loaded: "
       "the folder {F} may be written by others\n"},
  };
  for (const Planting& planting : plantings) {
    if (planting.owner != kSelf && ::geteuid() != 0) continue;  // only root gives files away
    const std::filesystem::path folder = Plant(RETROVIEW_PLANTED_MODULE, std::string("planted/") + planting.what,
                                               planting.file, planting.folder_mode, planting.owner);
    PointCopyAt(folder);
    ProgramSetup setup = CopySetup({"--host", planting.host});
    setup.env.push_back({"DISPLAY", DeadDisplay()});
    ProgramRun run(setup);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(WIFEXITED(run.Wait()) && WEXITSTATUS(run.Wait()) == 1) << planting.what;
    EXPECT_EQ(run.Errors(), WithFolder(planting.line, folder)) << planting.what;
    EXPECT_FALSE(std::filesystem::exists(mark_)) << planting.what << ": the planted module ran";
  }
}

// Pointed at a safe folder, as an install points the installed program at its own, the copy
// runs the host it finds there.
TEST_F(PlantedModules, ACopyPointedAtASafeFolderRunsItsHost) {
  const std::filesystem::path built = testing_support::ProgramPath().parent_path().parent_path() / "lib" /
                                      "retroview" / "retroview-terminal.so";
  PointCopyAt(Plant(built, "modules", "retroview-terminal.so", 0755));
  ProgramRun run(CopySetup({"--host", "terminal"}));
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.ReadUntil("picture.pcx")) << run.Errors();
  run.Type("\x1b");
  EXPECT_EQ(run.Wait(), 0);
}

// The program installed under a prefix loads the modules installed beside it there, and none
// from the build tree: with its terminal host taken away it names the installed path.
TEST_F(PlantedModules, TheInstalledProgramLoadsItsInstalledModules) {
  const std::filesystem::path prefix = tree_.MakeDir("prefix");
  const std::string install = std::string("'") + RETROVIEW_CMAKE + "' -DCMAKE_INSTALL_PREFIX='" + prefix.string() +
                              "' -P '" + RETROVIEW_BUILD_DIR + "/src/cmake_install.cmake' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  copy_ = prefix / "bin" / "retroview";
  {
    ProgramRun run(CopySetup({"--host", "terminal"}));
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.ReadUntil("picture.pcx")) << run.Errors();
    run.Type("\x1b");
    EXPECT_EQ(run.Wait(), 0);
  }
  std::filesystem::path module;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
    if (entry.path().filename() == "retroview-terminal.so") module = entry.path();
  }
  ASSERT_FALSE(module.empty()) << "installed beside the program";
  std::filesystem::remove(module);
  ProgramSetup setup = CopySetup({"--host", "terminal"});
  setup.in_terminal = false;
  ProgramRun run(setup);
  ASSERT_TRUE(run.started());
  run.Wait();
  EXPECT_EQ(run.Errors(), "retroview: cannot run in the terminal: the terminal host " + module.string() +
                              " is not loaded: it cannot be opened (No such file or directory)\n");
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
