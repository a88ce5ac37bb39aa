// The viewer shell run whole on the machine: start-up, the file list, the branch by extension,
// the views, the error line and the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"
#include "tools/fli_writer.h"
#include "viewer/viewer.h"

namespace {

using platform::DisplayClass;
using testing_support::MachineTest;
using testing_support::TempDir;

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kEnter = 0x1C0D, kEsc = 0x011B, kSpace = 0x3920;
constexpr int64_t kSecond = 1'000'000'000;

std::string RowText(unsigned row) {  // from 1
  std::string text;
  const uint8_t* cells = platform::DisplayMemoryB800();
  for (unsigned column = 0; column < 80; ++column) text += static_cast<char>(cells[((row - 1) * 80 + column) * 2]);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint8_t AttrAt(unsigned row, unsigned column) {
  return platform::DisplayMemoryB800()[((row - 1) * 80 + column - 1) * 2 + 1];
}

// A short animation of two pictures that plays until a key stops it.
std::vector<uint8_t> SmallAnimation() {
  fli_writer::PictureFrame first, second;
  first.pixels.assign(fli_writer::kPictureSize, 1);
  second.pixels.assign(fli_writer::kPictureSize, 2);
  first.palette.fill(20);
  second.palette.fill(40);
  return fli_writer::WriteFli({first, second});
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ViewerTest : public MachineTest {
 protected:
  void Start(DisplayClass display = DisplayClass::Vga, uint32_t heap_kb = 512) {
    config().trace_path = (trace_dir_.path() / "trace.jsonl").string();
    StartMachine(display, heap_kb);
  }

  // Keys one after another, a second of machine time apart, then the viewer to its end.
  int RunViewer(std::initializer_list<uint16_t> keys) {
    int64_t at = 0;
    for (const uint16_t key : keys) host().ScheduleKey(at += kSecond, key);
    return platform::RunProgram(machine(), viewer::Main);
  }

  std::string TraceText() const { return testing_support::ReadFileText(trace_dir_.path() / "trace.jsonl"); }

 private:
  TempDir trace_dir_;
};

TEST_F(ViewerTest, EmptyRootEndsAtOnceWithTheErrorLineOnTheBottomRow) {
  Start();
  EXPECT_EQ(RunViewer({}), 0);
  EXPECT_EQ(RowText(25), "Error 18");
  EXPECT_EQ(AttrAt(25, 1), 0x07);  // the attribute the screen had under the cursor at start
  for (unsigned row = 1; row <= 24; ++row) EXPECT_EQ(RowText(row), "") << row;
  EXPECT_NE(TraceText().find("\"ev\":\"exit\",\"status\":0"), std::string::npos);
}

TEST_F(ViewerTest, ListThatCannotGetItsStoreEndsWithTheStatus) {
  Start(DisplayClass::Vga, 0);
  EXPECT_EQ(RunViewer({}), 0);
  EXPECT_EQ(RowText(1), "Failed to Init DirList,  Status = 8");
  EXPECT_NE(TraceText().find("\"text\":\"Failed to Init DirList,  Status = 8\""), std::string::npos);
}

TEST_F(ViewerTest, AnimationOnAnEgaDisplayGivesTheVgaMessageOncePerChoice) {
  root().Write("ANIM.FLI", SmallAnimation());
  Start(DisplayClass::Ega);
  EXPECT_EQ(RunViewer({kEnter, kEnter, kEsc}), 0);
  EXPECT_EQ(CountOf(TraceText(), "\"text\":\"This program requires VGA graphics mode!\""), 2u);
  EXPECT_EQ(CountOf(TraceText(), "\"requested\":19"), 0u);
  // Each message takes the next line from the cursor, which the mode set left at the top.
  EXPECT_EQ(RowText(1), "This program requires VGA graphics mode!");
  EXPECT_EQ(RowText(2), "This program requires VGA graphics mode!");
}

struct BranchCase {
  const char* name;
  bool animation;
};

TEST_F(ViewerTest, OnlyAnExactFliExtensionIsPlayed) {
  const BranchCase cases[] = {
      {"ANIM.FLI", true}, {"FLI", false}, {"ANIM.FL", false}, {"ANIM.FLX", false}
  };
  for (const auto& c : cases) {
    TempDir dir;
    config().root.clear();
    config().start_dir.clear();
    config().root = dir.path().string();
    dir.Write(c.name, SmallAnimation());
    Start();
    EXPECT_EQ(RunViewer({kEnter, kSpace, kEsc}), 0) << c.name;
    EXPECT_EQ(CountOf(TraceText(), "\"requested\":19") > 0, c.animation) << c.name;
    TearDown();
  }
}

TEST_F(ViewerTest, AnimationInAnEnteredDirectoryPlaysFromThereUntilAKey) {
  root().MakeDir("ANIMS");
  root().Write("ANIMS/RUN.FLI", SmallAnimation());
  Start();
  // Enter the directory, play; Esc stops the animation and, still waiting, leaves the list.
  EXPECT_EQ(RunViewer({kEnter, kEnter, kEsc}), 0);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("\"ev\":\"open\",\"path\":\"C:\\\\ANIMS\\\\RUN.FLI\",\"result\":0"), std::string::npos);
  EXPECT_EQ(CountOf(trace, "\"requested\":19"), 1u);
  EXPECT_EQ(trace.find("\"chdir\""), std::string::npos);
  // The text mode came back after the animation.
  EXPECT_EQ(machine().bda()[0x49], 3);
}

TEST_F(ViewerTest, KeysPressedBeforeTheAnimationDoNotStopIt) {
  root().Write("ANIM.FLI", SmallAnimation());
  Start();
  // Enter and a typed-ahead Space arrive together; the Space is thrown away after the mode
  // switch, so only the Esc two seconds later stops the animation.
  host().ScheduleKey(kSecond, kEnter);
  host().ScheduleKey(kSecond, kSpace);
  host().ScheduleKey(3 * kSecond, kEsc);
  EXPECT_EQ(platform::RunProgram(machine(), viewer::Main), 0);
  EXPECT_GE(machine().NowNs(), 3 * kSecond);
  EXPECT_EQ(CountOf(TraceText(), "\"requested\":19"), 1u);
}

TEST_F(ViewerTest, AKeyStopsAnAnimationWhoseFramesAreAQuarterOfAnHourApart) {
  fli_writer::Options slowest;
  slowest.speed = 65535;
  root().Write("SLOW.FLI", fli_writer::WriteFli({{fli_writer::BlankPicture(1), fli_writer::GreyPalette()},
                                                  {fli_writer::BlankPicture(2), fli_writer::GreyPalette()}},
                                                 slowest));
  Start();
  // Enter plays it; Esc, a second later in the first frame delay, stops it and, still waiting,
  // leaves the list. The run ends long before the next frame was due.
  EXPECT_EQ(RunViewer({kEnter, kEsc}), 0);
  EXPECT_LT(machine().NowNs(), 3 * kSecond);
  EXPECT_EQ(CountOf(TraceText(), "\"requested\":19"), 1u);
}

TEST_F(ViewerTest, AnimationThatCannotBePlayedIsPassedOverQuietly) {
  root().Write("BAD.FLI", std::vector<uint8_t>(200, 0x5A));  // no FLI magic
  std::vector<uint8_t> short_header = SmallAnimation();
  short_header.resize(100);
  root().Write("SHORT.FLI", short_header);
  Start();
  // Each is chosen twice; neither plays, nothing is written, and the list takes keys again.
  EXPECT_EQ(RunViewer({kEnter, kEnter, kDown, kEnter, kEnter, kEsc}), 0);
  const std::string trace = TraceText();
  EXPECT_EQ(CountOf(trace, "\"requested\":19"), 4u);
  EXPECT_EQ(CountOf(trace, "\"ev\":\"open\",\"path\":\"C:\\\\BAD.FLI\""), 2u);
  EXPECT_EQ(CountOf(trace, "\"ev\":\"open\",\"path\":\"C:\\\\SHORT.FLI\",\"result\":0"), 2u);
  EXPECT_EQ(CountOf(trace, "\"stdout\""), 0u);
  EXPECT_EQ(machine().bda()[0x49], 3);
}

TEST_F(ViewerTest, HighlightStaysOnTheFileJustShown) {
  root().Write("A.PCX", {});
  root().Write("B.PCX", {});
  root().Write("C.PCX", {});
  Start();
  // Down to B.PCX, show it, a key ends the picture, Enter shows the same file again.
  EXPECT_EQ(RunViewer({kDown, kEnter, kSpace, kEnter, kSpace, kEsc}), 0);
  const std::string trace = TraceText();
  EXPECT_EQ(CountOf(trace, "\"ev\":\"open\",\"path\":\"C:\\\\B.PCX\""), 2u);
  EXPECT_EQ(CountOf(trace, "\"path\":\"C:\\\\A.PCX\""), 0u);
}

TEST_F(ViewerTest, EscLeavesTheScreenAsTheWindowFoundIt) {
  root().Write("A.PCX", {});
  Start();
  EXPECT_EQ(RunViewer({kUp, kEsc}), 0);
  for (unsigned row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), "") << row;
  EXPECT_EQ(AttrAt(5, 30), 0x07);
}

}  // namespace
