// The layers of src/, held against the includes of every file there: the program's modules see
// only what the platform offers the program, the platform sees nothing above it, the hosts reach
// the machine through its public face, and only the window host sees SDL. The build holds the
// layers' libraries to the same rule through their include views (cmake/layers.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "docs/layer_faces.h"

namespace {

namespace fs = std::filesystem;

fs::path SourceDir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src"; }

enum class Layer { Program, Platform, Host, Other };

// The modules, the program's entry and the faces the platform offers the program and a host,
// as the build's views (cmake/layers.cmake) are made of them: the program's face is the calls a
// DOS program makes of its PC; the host's adds the machine, its clock and trace, a read-only
// view of its display and the pictures it renders, and the files a host writes.
using layer_faces::kHostFace;
using layer_faces::kProgramEntry;
using layer_faces::kProgramFace;
using layer_faces::kProgramModules;

std::string FirstFolder(const std::string& path) { return path.substr(0, path.find('/')); }

Layer LayerOf(const std::string& path) {
  const std::string folder = FirstFolder(path);
  if (kProgramModules.contains(folder)) return Layer::Program;
  if (folder == "platform") return Layer::Platform;
  if (folder == "host") return Layer::Host;
  return Layer::Other;
}

// The window host: the files in host/window/, the only ones built with SDL.
bool IsWindowHost(const std::string& path) { return path.rfind("host/window/", 0) == 0; }

// Whether file (a path under src/) may include header, as "header" or <header>.
bool MayInclude(const std::string& file, const std::string& header, bool angled) {
  if (angled) return header.rfind("SDL", 0) != 0 || IsWindowHost(file);
  const Layer from = LayerOf(file);
  const Layer to = LayerOf(header);
  switch (from) {
    case Layer::Program:
      return to == Layer::Program || kProgramFace.contains(header);
    case Layer::Platform:
      return to == Layer::Platform;
    case Layer::Host:
      if (to == Layer::Host) return !IsWindowHost(header) || IsWindowHost(file);
      return kProgramFace.contains(header) || kHostFace.contains(header) || kProgramEntry.contains(header);
    case Layer::Other:
      return true;
  }
  return false;
}

struct Include {
  std::string header;
  bool angled;
};

// The header of an #include line ("x.h" or <x.h>); false for any other line.
bool ParseInclude(const std::string& line, Include& out) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return false;
  const char close = line[at] == '"' ? '"' : '>';
  const size_t end = line.find(close, at + 1);
  if (end == std::string::npos) return false;
  out = {line.substr(at + 1, end - at - 1), close == '>'};
  return true;
}

std::vector<Include> IncludesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<Include> out;
  Include include;
  for (std::string line; std::getline(in, line);) {
    if (ParseInclude(line, include)) out.push_back(include);
  }
  return out;
}

std::vector<std::string> SourceFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(SourceDir())) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
      files.push_back(entry.path().lexically_relative(SourceDir()).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Layering, TheRuleTellsAllowedIncludesFromBreaches) {
  struct Case {
    const char* file;
    const char* header;
    bool angled;
    bool allowed;
  };
  const Case cases[] = {
      {"fli/fli_player.cpp", "screen/screen.h", false, true},
      {"fli/fli_player.cpp", "platform/bios.h", false, true},
      {"fli/fli_player.cpp", "platform/machine.h", false, false},
      {"pcx/pcx_display.cpp", "platform/devices/dac.h", false, false},
      {"toolkit/dir_list.cpp", "host/cli/options.h", false, false},
      {"platform/machine.cpp", "platform/devices/pit.h", false, true},
      {"platform/bios/int16.cpp", "toolkit/crt.h", false, false},
      {"platform/machine.cpp", "host/cli/run.h", false, false},
      {"host/cli/run.cpp", "viewer/viewer.h", false, true},
      {"host/cli/run.cpp", "platform/machine.h", false, true},
      {"host/outputs/png_recording.cpp", "fli/fli_player.h", false, false},
      {"host/terminal/terminal_host.cpp", "platform/devices/keyboard.h", false, false},
      {"host/headless/screen_dump.cpp", "platform/devices/video_adapter.h", false, false},
      {"host/outputs/gif_recording.cpp", "platform/display.h", false, true},
      {"pcx/pcx_display.cpp", "platform/display.h", false, false},
      {"host/terminal/terminal_host.cpp", "host/window/window_painter.h", false, false},
      {"host/window/window_run.cpp", "host/window/window_host.h", false, true},
      {"host/window/window_host.cpp", "SDL.h", true, true},
      {"host/headless/headless_host.cpp", "SDL.h", true, false},
      {"host/cli/options.cpp", "SDL_version.h", true, false},
      {"pcx/pcx_display.cpp", "cstdint", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayInclude(c.file, c.header, c.angled), c.allowed) << c.file << " includes " << c.header;
  }
}

TEST(Layering, IncludeLinesAreReadAsTheCompilerReadsThem) {
  struct Case {
    const char* line;
    bool include;
    const char* header;
    bool angled;
  };
  const Case cases[] = {
      {"#include \"platform/bios.h\"", true, "platform/bios.h", false},
      {"  #  include <SDL.h>  // the window", true, "SDL.h", true},
      {"#include\t\"fli/fli_player.h\"", true, "fli/fli_player.h", false},
      {"// #include \"platform/machine.h\"", false, "", false},
      {"#if RETROVIEW_HAVE_SDL2", false, "", false},
      {"#include \"unclosed.h", false, "", false},
  };
  for (const Case& c : cases) {
    Include include;
    ASSERT_EQ(ParseInclude(c.line, include), c.include) << c.line;
    if (!c.include) continue;
    EXPECT_EQ(include.header, c.header) << c.line;
    EXPECT_EQ(include.angled, c.angled) << c.line;
  }
}

TEST(Layering, EveryIncludeOfTheSourcesKeepsToItsLayer) {
  const std::vector<std::string> files = SourceFiles();
  ASSERT_GT(files.size(), 50u);
  for (const std::string& file : files) {
    for (const Include& include : IncludesOf(SourceDir() / file)) {
      if (MayInclude(file, include.header, include.angled)) continue;
      ADD_FAILURE() << "src/" << file << " includes " << include.header << ", which its layer may not see";
    }
  }
}

}  // namespace
