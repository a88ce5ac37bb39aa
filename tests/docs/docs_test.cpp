// The documents a user reads, held against the program: the manual page names what the command
// line and the script language take, and the README's pictures are what the screenshot script
// makes from the program as it is now.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "host/options.h"
#include "host/script.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path ProjectDir() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ManualPage() { return ReadText(ProjectDir() / "docs" / "retroview.1"); }

// How a name is written in the page's source: troff wants every "-" as "\-".
std::string InTroff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// Runs a shell command; its standard output and error in *output, its exit status returned.
int RunShell(const std::string& command, std::string* output) {
  std::string text;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The build the test belongs to: where RETROVIEW_BIN (the program's folder) says, else the
// folder above this test binary's own, build/tests.
fs::path BuildDir() {
  const char* bin = std::getenv("RETROVIEW_BIN");
  if (bin != nullptr && *bin != '\0') return fs::path(bin).parent_path();
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

TEST(ManualPage, NamesEveryOptionOfTheHelp) {
  const std::string page = ManualPage();
  ASSERT_FALSE(page.empty());
  const std::string help = host::HelpText();
  // Every "--name" of the help, read to the end of its letters and dashes.
  std::set<std::string> options;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at)) {
    size_t end = at + 2;
    while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
    options.insert(help.substr(at, end - at));
    at = end;
  }
  EXPECT_GE(options.size(), 9u);
  for (const std::string& name : options) EXPECT_NE(page.find(InTroff(name)), std::string::npos) << name;
}

// Every script command and key name the page shows is one the script reader takes.
TEST(ManualPage, ShowsOnlyScriptCommandsAndKeysTheScriptTakes) {
  const std::string page = ManualPage();
  struct Command {
    const char* word;
    const char* line;
  };
  const Command commands[] = {
      {"key", "key Down x5"},        {"wait", "wait 1000"},    {"until-mode", "until-mode 13h 500"},
      {"until-idle", "until-idle 500"}, {"shot", "shot a.png"}, {"text", "text a.txt"},
      {"state", "state a.json"},     {"record", "record frames"}, {"record off", "record off"},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.line);
    host::Script script;
    std::string error;
    EXPECT_TRUE(host::ParseScript(command.line, script, &error)) << error;
    const std::string word = InTroff(command.word);
    EXPECT_TRUE(page.find("\n.B " + word) != std::string::npos || page.find("\n.BI " + word) != std::string::npos)
        << command.word;
  }
  for (const char* name : {"Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Enter", "Esc", "Space",
                           "Tab", "Backspace", "F1", "F10", "0x1C0D"}) {
    uint16_t key = 0;
    EXPECT_TRUE(host::KeyFromName(name, key)) << name;
  }
  EXPECT_NE(page.find("Up Down Left Right PgUp PgDn Home End Enter Esc Space Tab Backspace"), std::string::npos);
}

TEST(ManualPage, DescribesEveryDisplayClass) {
  const std::string page = ManualPage();
  const std::string classes = page.substr(page.find(".SH DISPLAY CLASSES"));
  for (const char* name : {"vga", "pga", "mcga", "ega", "cga", "mono"}) {
    platform::DisplayClass display;
    EXPECT_TRUE(platform::ParseDisplayClass(name, display)) << name;
    EXPECT_NE(classes.find("\n.B " + std::string(name) + "\n"), std::string::npos) << name;
  }
}

TEST(ManualPage, FormatsWithoutWarnings) {
  if (RunShell("command -v groff", nullptr) != 0) GTEST_SKIP() << "groff is not installed";
  std::string output;
  EXPECT_EQ(RunShell("groff -man -ww -z " + Quoted(ProjectDir() / "docs" / "retroview.1"), &output), 0);
  EXPECT_EQ(output, "");
}

// The pictures in docs/screenshots are the README's; the script makes them from the demo folder
// on the virtual clock, so the same program gives the same bytes. When this fails after a change
// that shows on the screen, "make screenshots" makes them again.
TEST(Screenshots, AreWhatTheScriptMakesNowAndTheReadmeShowsThemAll) {
  const fs::path build = BuildDir();
  // The script would build what is missing; a test only runs what is there.
  ASSERT_TRUE(fs::exists(build / "src" / "retroview"));
  ASSERT_TRUE(fs::exists(build / "tools" / "retroview-make-demo"));

  const testing_support::TempDir out;
  std::string output;
  const std::string command = "BUILD=" + Quoted(build) + " OUT=" + Quoted(out.path()) + " " +
                              Quoted(ProjectDir() / "scripts" / "screenshots.sh");
  ASSERT_EQ(RunShell(command, &output), 0) << output;

  const fs::path committed = ProjectDir() / "docs" / "screenshots";
  const std::string readme = ReadText(ProjectDir() / "README.md");
  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(out.path())) made.insert(entry.path().filename().string());
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(committed)) kept.insert(entry.path().filename().string());
  EXPECT_EQ(made, kept);
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadText(out.path() / name) == ReadText(committed / name)) << "run make screenshots";
    EXPECT_NE(readme.find("docs/screenshots/" + name), std::string::npos);
  }
}

}  // namespace
