// "retroview FILE" as a person meets it: the file chosen at once in its directory, an
// animation played or a picture shown (or refused), and afterwards the list of that directory
// with the file still highlighted, so that Enter chooses it again. Files the drive does not
// list are refused before the program starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"

namespace views {
namespace {

std::vector<uint8_t> SmallAnimation() {
  Animation a;
  a.Add(FirstFrame(1));
  a.Add({Delta(1, 2)});
  a.Add({Delta(2, 1)});
  return a.Bytes();
}

std::vector<std::string> OpenedPaths(const RunResult& run) {
  std::vector<std::string> paths;
  for (const TraceEvent& event : run.Events("open")) paths.push_back(event.fields["path"].text);
  return paths;
}

TEST(ViewsStartFile, TheFileIsChosenAtOnceAndStaysHighlightedAfterTheView) {
  struct Case {
    const char* start;
    const char* dos_path;
    const char* script;  // after the first view: the list, Enter on the highlight, the end
    std::vector<int> modes;
  };
  const Case cases[] = {
      {"ANIM/B.FLI", "C:\\ANIM\\B.FLI",
       "until-mode 13\nkey Space\nuntil-mode 3\nwait 300\nkey Enter\nuntil-mode 13\nkey Esc\nuntil-mode 3\n",
       {3, 0x13, 3, 0x13, 3}},
      {"ANIM/Long Cycle Name.fli", "C:\\ANIM\\LONGCY~1.FLI",
       "until-mode 13\nkey Space\nuntil-mode 3\nwait 300\nkey Enter\nuntil-mode 13\nkey Esc\nuntil-mode 3\n",
       {3, 0x13, 3, 0x13, 3}},
      // A picture the name rule refuses beeps and the list comes back on it.
      {"ANIM/photo.bmp", "",
       "wait 1000\nkey Enter\nwait 1000\nkey Esc\n", {3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ViewerSession session;
    session.AddFile("ANIM/A.FLI", SmallAnimation());
    session.AddFile("ANIM/B.FLI", SmallAnimation());
    session.AddFile("ANIM/Long Cycle Name.fli", SmallAnimation());
    session.AddFile("ANIM/photo.bmp", {1, 2, 3});
    session.AddFile("ANIM/Z.FLI", SmallAnimation());
    RunSettings settings;
    settings.start = c.start;
    const RunResult run = session.Run(c.script, settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<int> modes;
    for (const TraceEvent& event : run.Events("mode")) modes.push_back(event.fields["mode"].Int());
    EXPECT_EQ(modes, c.modes);
    if (*c.dos_path != '\0') {
      EXPECT_EQ(OpenedPaths(run), (std::vector<std::string>{c.dos_path, c.dos_path}));
    } else {
      EXPECT_EQ(run.Count("open"), 0u);
      EXPECT_EQ(run.Count("tone"), 2u);  // once at the start, once for the Enter on it again
    }
    EXPECT_EQ(run.Events("exit").back().fields["status"].Int(), 0);
  }
}

TEST(ViewsStartFile, AFileTheDriveDoesNotListIsRefusedBeforeTheProgramStarts) {
  ViewerSession session;
  session.AddFile("A.FLI", SmallAnimation());
  const fs::path outside = session.Out("outside.fli");
  std::filesystem::copy_file(session.Drive() / "A.FLI", outside);
  std::filesystem::create_symlink(outside, session.Drive() / "OUT.FLI");
  ASSERT_EQ(::mkfifo((session.Drive() / "PIPE.FLI").c_str(), 0644), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"OUT.FLI", "is a link that leads outside drive C: or nowhere"},
      {"PIPE.FLI", "is a FIFO"},
  };
  for (const auto& [start, reason] : cases) {
    SCOPED_TRACE(start);
    RunSettings settings;
    settings.start = start;
    const RunResult run = session.Run("key Esc\n", settings);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(start), std::string::npos) << run.errors;
    EXPECT_EQ(run.Count("open"), 0u);
    EXPECT_EQ(run.Count("mode"), 0u);  // the program never ran
  }
}

}  // namespace
}  // namespace views
