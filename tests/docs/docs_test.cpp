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
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/headless/script.h"
#include "pcx/pcx_names.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"
#include "support/png_read.h"

namespace {

namespace fs = std::filesystem;

fs::path ProjectDir() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

std::string ReadText(const fs::path& path) { return testing_support::ReadFileText(path); }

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

// The README's headless example, run as it stands in a folder of its own: it ends in order and
// leaves as many recorded pictures as the text after it says.
TEST(Readme, TheHeadlessExampleWritesThePicturesItPromises) {
  const fs::path build = BuildDir();
  ASSERT_TRUE(fs::exists(build / "src" / "retroview"));
  ASSERT_TRUE(fs::exists(build / "tools" / "retroview-make-demo"));
  const std::string readme = ReadText(ProjectDir() / "README.md");
  const std::string opening = "cat > look.txt <<'EOF'\n";
  const size_t start = readme.find(opening);
  ASSERT_NE(start, std::string::npos);
  const size_t body = start + opening.size();
  const size_t end = readme.find("\nEOF\n", body);
  ASSERT_NE(end, std::string::npos);
  const std::string promise = " pictures `frames/000001.png`";
  const size_t said = readme.find(promise, end);
  ASSERT_NE(said, std::string::npos);
  const size_t number = readme.find_last_not_of("0123456789", said - 1) + 1;
  const int promised = std::stoi(readme.substr(number, said - number));

  const testing_support::TempDir work;
  std::ofstream(work.path() / "look.txt") << readme.substr(body, end - body) << "\n";
  std::string output;
  ASSERT_EQ(RunShell(Quoted(build / "tools" / "retroview-make-demo") + " " + Quoted(work.path() / "demo"), &output), 0)
      << output;
  const std::string run = "cd " + Quoted(work.path()) + " && " + Quoted(build / "src" / "retroview") +
                          " --host headless --script look.txt demo";
  ASSERT_EQ(RunShell(run, &output), 0) << output;
  std::ifstream index(work.path() / "frames" / "index.tsv");
  int listed = 0;
  for (std::string line; std::getline(index, line);) listed += !line.empty();
  EXPECT_EQ(listed, promised);
}

// ---- the desktop entry, its MIME type and its icon ----

std::string DesktopEntry() { return ReadText(ProjectDir() / "data" / "retroview.desktop"); }

// The value of KEY= in the entry, "" when it has none.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

std::vector<std::string> Split(const std::string& list, char separator) {
  std::vector<std::string> out;
  std::istringstream parts(list);
  for (std::string part; std::getline(parts, part, separator);) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// The glob patterns of the project's MIME package, "*.p13" and so on.
std::vector<std::string> MimeGlobs() {
  const std::string package = ReadText(ProjectDir() / "data" / "retroview-mime.xml");
  std::vector<std::string> globs;
  const std::string opening = "<glob pattern=\"";
  for (size_t at = package.find(opening); at != std::string::npos; at = package.find(opening, at)) {
    at += opening.size();
    globs.push_back(package.substr(at, package.find('"', at) - at));
  }
  return globs;
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
  if (RunShell("command -v desktop-file-validate", nullptr) != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  }
  std::string output;
  EXPECT_EQ(RunShell("desktop-file-validate " + Quoted(ProjectDir() / "data" / "retroview.desktop"), &output), 0)
      << output;
  EXPECT_EQ(output, "");
}

TEST(DesktopEntry, OpensOneFileOfTheTypesItNamesInAWindowWithTheProjectsIcon) {
  const std::string entry = DesktopEntry();
  const std::vector<std::string> exec = Split(EntryValue(entry, "Exec"), ' ');
  EXPECT_EQ(exec, (std::vector<std::string>{"retroview", "--host", "window", "%f"}));
  EXPECT_EQ(EntryValue(entry, "Icon"), "retroview");
  const std::vector<std::string> types = Split(EntryValue(entry, "MimeType"), ';');
  EXPECT_EQ(types, (std::vector<std::string>{"image/vnd.zbrush.pcx", "image/x-retroview-pcx", "video/x-flic"}));
  // The first and the last are Debian's (shared-mime-info); the one between is the project's.
  const std::string package = ReadText(ProjectDir() / "data" / "retroview-mime.xml");
  EXPECT_NE(package.find("<mime-type type=\"image/x-retroview-pcx\">"), std::string::npos);
  EXPECT_NE(package.find("<sub-class-of type=\"image/vnd.zbrush.pcx\"/>"), std::string::npos);
}

// The file managers' thumbnailer: its own group, the program's thumbnail call with the size,
// input and output codes, the types the desktop entry opens, installed where they look.
TEST(Thumbnailer, CallsTheThumbnailOptionForTheTypesOfTheDesktopEntry) {
  const std::string thumbnailer = ReadText(ProjectDir() / "data" / "retroview.thumbnailer");
  EXPECT_NE(thumbnailer.find("\n[Thumbnailer Entry]\n"), std::string::npos);
  EXPECT_EQ(EntryValue(thumbnailer, "TryExec"), "retroview");
  EXPECT_EQ(Split(EntryValue(thumbnailer, "Exec"), ' '),
            (std::vector<std::string>{"retroview", "--thumbnail", "%s", "%i", "%o"}));
  EXPECT_EQ(EntryValue(thumbnailer, "MimeType"), EntryValue(DesktopEntry(), "MimeType"));
  const std::string rules = ReadText(ProjectDir() / "cmake" / "packaging.cmake");
  EXPECT_NE(rules.find("data/retroview.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers"),
            std::string::npos);
}

// Every name the MIME type claims is one the viewer shows as a picture, with a number that
// picks a mode or a palette.
TEST(MimePackage, ClaimsOnlyNamesTheViewerShowsAsPictures) {
  const std::vector<std::string> globs = MimeGlobs();
  ASSERT_EQ(globs.size(), 10u);
  for (const std::string& glob : globs) {
    SCOPED_TRACE(glob);
    ASSERT_EQ(glob.rfind("*.p", 0), 0u);
    std::string name = "PICTURE" + glob.substr(1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const pcx::PcxNameRules rules = pcx::ReadPcxNameRules("C:\\" + name);
    EXPECT_TRUE(rules.accepted);
    EXPECT_NE(rules.extension_number, 0);
  }
}

TEST(MimePackage, IsReadByUpdateMimeDatabase) {
  if (RunShell("command -v update-mime-database", nullptr) != 0) {
    GTEST_SKIP() << "update-mime-database is not installed (Debian package shared-mime-info)";
  }
  const testing_support::TempDir mime;
  fs::create_directories(mime.path() / "packages");
  fs::copy_file(ProjectDir() / "data" / "retroview-mime.xml", mime.path() / "packages" / "retroview.xml");
  std::string output;
  ASSERT_EQ(RunShell("update-mime-database " + Quoted(mime.path()), &output), 0) << output;
  const std::string globs = ReadText(mime.path() / "globs2");
  for (const std::string& glob : MimeGlobs()) {
    EXPECT_NE(globs.find("image/x-retroview-pcx:" + glob + "\n"), std::string::npos) << glob;
  }
  EXPECT_NE(ReadText(mime.path() / "subclasses").find("image/x-retroview-pcx image/vnd.zbrush.pcx"), std::string::npos);
}

// The icon tool's pictures, one a size of the hicolor theme, each as large as its folder says.
TEST(Icon, IsDrawnAtEverySizeOfTheTheme) {
  for (int size : {RETROVIEW_ICON_SIZES}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    SCOPED_TRACE(name);
    const testing_support::Picture icon =
        testing_support::ReadPng(BuildDir() / "icons" / name / "apps" / "retroview.png");
    ASSERT_FALSE(icon.Empty()) << "a PNG libpng reads";
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
  }
}

}  // namespace
