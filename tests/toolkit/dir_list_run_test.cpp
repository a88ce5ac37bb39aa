// The directory list on the text screen: window, header, lines, order, colours, keys, the
// mouse, directories, errors and the screen it gives back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/devices/mouse.h"
#include "platform/devices/speaker.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"
#include "toolkit/dir_list.h"
#include "toolkit/mouse.h"

namespace {

using namespace platform;
using namespace toolkit;
using testing_support::MachineTest;
using testing_support::TempDir;

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kEnter = 0x1C0D, kEsc = 0x011B;

// The pairs that the list shows, as the viewer sets them; the others are left black.
ColorSet ListColors() {
  ColorSet colors{};
  colors[ColorFileLine] = {0x4E, 0x07};
  colors[ColorBorder] = {0x4A, 0x07};
  colors[ColorHeader] = {0x4F, 0x70};
  colors[ColorHighlightedFile] = {0x7A, 0x70};
  colors[ColorDirectoryLine] = {0x4F, 0x0F};
  colors[ColorHighlightedDirectory] = {0x3F, 0x70};
  return colors;
}

void SetLocalModificationTime(const std::filesystem::path& path, int year, int month, int day, int hour,
                              int minute) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&when);
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class DirListRunTest : public MachineTest {
 protected:
  void Start(DisplayClass display = DisplayClass::Vga) {
    config().trace_path = (trace_dir_.path() / "trace.jsonl").string();
    StartMachine(display);
    InitCrtModule();
    InitDirListModule();
  }

  void TearDown() override {
    InitDirListModule();
    MachineTest::TearDown();
  }

  // The list as the viewer creates and sets it up.
  bool CreateViewerList(uint32_t store_size = kMaxHeapBlock) {
    if (!CreateDirList(25, 5, 55, 20, ListColors(), DefaultWindowOptions | WinBordered, store_size)) return false;
    SetPositionLimits(1, 1, ScreenColumns(), static_cast<uint8_t>(ScreenRows() - 1));
    SetItemMargins(1, 1);
    AddDirOptions(DirResizeToEntries);
    SetHeader(true, 1, 30, HeaderTopCentre);
    SetSortOrder(SortByName);
    SetLineFormat("<dir>", "Mm/dd/yy", "Hh:mmt");
    SetFileMask("*.*", AttrAnyFile);
    return true;
  }

  // Runs the list once with these keys arriving one after another.
  uint8_t Run(std::initializer_list<uint16_t> keys) {
    int64_t at = machine().NowNs();
    for (const uint16_t key : keys) host().ScheduleKey(at += 1'000'000, key);
    RunDirList();
    return GetLastCommand();
  }

  void Files(std::initializer_list<const char*> names) {
    for (const char* name : names) root().Write(name, {});
  }

  static std::string Text(unsigned row, unsigned column, size_t count) {
    std::string text;
    const uint8_t* cells = DisplayMemoryB800();
    for (size_t i = 0; i < count; ++i) text += static_cast<char>(cells[((row - 1) * 80 + column - 1 + i) * 2]);
    return text;
  }
  static uint8_t AttrAt(unsigned row, unsigned column) {
    return DisplayMemoryB800()[((row - 1) * 80 + column - 1) * 2 + 1];
  }
  // The name shown on an entry row, without its padding.
  static std::string NameOnRow(unsigned row) {
    std::string name = Text(row, 26, 13);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
  }
  // The row whose entry line is drawn in the highlighted file colour.
  static unsigned HighlightedFileRow() {
    for (unsigned row = 5; row <= 23; ++row) {
      if (AttrAt(row, 25) == 0x7A) return row;
    }
    return 0;
  }

  std::string TraceText() const { return testing_support::ReadFileText(trace_dir_.path() / "trace.jsonl"); }

 private:
  TempDir trace_dir_;
};

TEST_F(DirListRunTest, WindowShrinksToThreeEntriesWithBorderOutside) {
  Files({"A.PCX", "B.PCX", "C.PCX"});
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  // Inside: columns 25-64, rows 5-7; the border on columns 24 and 65, rows 4 and 8.
  EXPECT_EQ(static_cast<uint8_t>(Text(4, 24, 1)[0]), 0xC9);
  EXPECT_EQ(static_cast<uint8_t>(Text(4, 65, 1)[0]), 0xBB);
  EXPECT_EQ(static_cast<uint8_t>(Text(8, 24, 1)[0]), 0xC8);
  EXPECT_EQ(static_cast<uint8_t>(Text(8, 65, 1)[0]), 0xBC);
  EXPECT_EQ(static_cast<uint8_t>(Text(6, 24, 1)[0]), 0xBA);
  EXPECT_EQ(static_cast<uint8_t>(Text(6, 65, 1)[0]), 0xBA);
  EXPECT_EQ(AttrAt(8, 40), 0x4A);
  EXPECT_EQ(NameOnRow(5), "a.pcx");
  EXPECT_EQ(NameOnRow(7), "c.pcx");
  // Nothing drawn below the border or right of it.
  EXPECT_EQ(Text(9, 24, 42), std::string(42, ' '));
  EXPECT_EQ(AttrAt(9, 30), 0x07);
  EXPECT_EQ(AttrAt(6, 66), 0x07);
}

TEST_F(DirListRunTest, ThirtyEntriesFillNineteenRowsAndScroll) {
  for (int i = 1; i <= 30; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "F%02d.PCX", i);
    root().Write(name, {});
  }
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  EXPECT_EQ(NameOnRow(5), "f01.pcx");
  EXPECT_EQ(NameOnRow(23), "f19.pcx");
  EXPECT_EQ(static_cast<uint8_t>(Text(24, 24, 1)[0]), 0xC8);  // the bottom border on row 24
  EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));           // the bottom row stays free
  EXPECT_EQ(AttrAt(25, 1), 0x07);
}

struct MoveCase {
  std::vector<uint16_t> keys;
  const char* highlighted;
  const char* top;
};

TEST_F(DirListRunTest, MovementKeysMoveTheHighlightAndScroll) {
  for (int i = 1; i <= 30; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "F%02d.PCX", i);
    root().Write(name, {});
  }
  const MoveCase cases[] = {
      {{kDown, kDown, kDown}, "f04.pcx", "f01.pcx"},
      {{kUp}, "f01.pcx", "f01.pcx"},  // nothing above the first
      {std::vector<uint16_t>(25, kDown), "f26.pcx", "f08.pcx"},
      {{kEnd}, "f30.pcx", "f12.pcx"},
      {{kEnd, kDown}, "f30.pcx", "f12.pcx"},  // nothing below the last
      {{kEnd, kUp}, "f29.pcx", "f12.pcx"},
      {{kEnd, kHome}, "f01.pcx", "f01.pcx"},
      {{kPgDn}, "f20.pcx", "f12.pcx"},
      {{kPgDn, kPgDn}, "f30.pcx", "f12.pcx"},
      {{kEnd, kPgUp}, "f11.pcx", "f01.pcx"},
      {{kDown, kPgDn, kPgUp}, "f02.pcx", "f01.pcx"},
  };
  Start();
  for (const auto& c : cases) {
    ASSERT_TRUE(CreateViewerList());
    int64_t at = machine().NowNs();
    for (const uint16_t key : c.keys) host().ScheduleKey(at += 1'000'000, key);
    host().ScheduleKey(at + 1'000'000, kEsc);
    RunDirList();
    ASSERT_EQ(GetLastCommand(), PickQuit);
    const unsigned row = HighlightedFileRow();
    EXPECT_EQ(NameOnRow(row), c.highlighted) << "after " << c.keys.size() << " keys";
    EXPECT_EQ(NameOnRow(5), c.top) << "after " << c.keys.size() << " keys";
    std::string upper = c.highlighted;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(GetSelectedName(), upper);
    CloseDirList();
  }
}

TEST_F(DirListRunTest, EntryLinesShowSizeOrMarkerDateAndTime) {
  root().Write("ANIM.FLI", std::vector<uint8_t>(1234));
  SetLocalModificationTime(root().path() / "ANIM.FLI", 1993, 3, 7, 13, 5);
  root().MakeDir("A.B");
  SetLocalModificationTime(root().path() / "A.B", 2005, 12, 25, 0, 30);
  root().Write("Z.PCX", std::vector<uint8_t>(7));
  SetLocalModificationTime(root().path() / "Z.PCX", 2000, 10, 9, 12, 0);
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  // Sorted by name: a.b before anim.fli, since "." comes before "n".
  EXPECT_EQ(Text(5, 25, 40), " a.b              <dir> 12/25/05 12:30a ");
  EXPECT_EQ(Text(6, 25, 40), " anim.fli          1234  3/07/93  1:05p ");
  EXPECT_EQ(Text(7, 25, 40), " z.pcx                7 10/09/00 12:00p ");
}

TEST_F(DirListRunTest, SortsByLowerCaseNameWithDirectoriesAndFilesMixed) {
  Files({"B.TXT", "A.C", "AB", "_X"});
  root().MakeDir("A.B");
  root().MakeDir("ZED");
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  // "_" (5Fh) sorts before the lower-case letters though it comes after the upper-case ones.
  const char* expected[] = {"_x", "a.b", "a.c", "ab", "b.txt", "zed"};
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(NameOnRow(5 + i), expected[i]) << i;
  EXPECT_EQ(Text(6, 39, 9), "    <dir>");
}

TEST_F(DirListRunTest, HiddenFilesListedButNeverTheDotEntry) {
  Files({"SHOWN.TXT", ".secret"});
  root().MakeDir("SUB");
  root().Write("SUB/INNER.TXT", {});
  config().start_dir = (root().path() / "SUB").string();
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kUp, kEnter, kEsc}), PickQuit);  // from SUB up to the root
  EXPECT_EQ(ListDirectory(), "C:\\");
  // Root: the hidden file (under its alias), shown.txt and sub; no "..", no ".".
  EXPECT_EQ(static_cast<uint8_t>(Text(8, 24, 1)[0]), 0xC8);
  std::vector<std::string> names;
  for (unsigned row = 5; row <= 7; ++row) names.push_back(NameOnRow(row));
  EXPECT_NE(std::find(names.begin(), names.end(), "shown.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "sub"), names.end());
  for (const auto& name : names) {
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_FALSE(name.empty());
  }
}

TEST_F(DirListRunTest, ColoursOfFileDirectoryAndHighlightedLines) {
  Files({"F1.TXT", "F2.TXT"});
  root().MakeDir("DIR");
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  // The highlight starts on the first file, not on the directory above it.
  EXPECT_EQ(AttrAt(5, 25), 0x4F);
  EXPECT_EQ(AttrAt(5, 64), 0x4F);
  EXPECT_EQ(AttrAt(6, 30), 0x7A);
  EXPECT_EQ(AttrAt(7, 30), 0x4E);
  EXPECT_EQ(AttrAt(4, 24), 0x4A);
  EXPECT_EQ(AttrAt(4, 44), 0x4F);  // the header
  ASSERT_EQ(Run({kUp, kEsc}), PickQuit);
  EXPECT_EQ(AttrAt(5, 30), 0x3F);
  EXPECT_EQ(AttrAt(6, 30), 0x4E);
}

TEST_F(DirListRunTest, MonochromeScreenTakesTheSecondAttributeOfEachPair) {
  Files({"F1.TXT", "F2.TXT"});
  root().MakeDir("DIR");
  Start(DisplayClass::Mono);
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  EXPECT_EQ(AttrAt(5, 30), 0x0F);
  EXPECT_EQ(AttrAt(6, 30), 0x70);
  EXPECT_EQ(AttrAt(7, 30), 0x07);
  EXPECT_EQ(AttrAt(4, 24), 0x07);
  EXPECT_EQ(AttrAt(4, 44), 0x70);
}

struct HeaderCase {
  const char* start;  // below the drive's root
  unsigned column;
  const char* shown;
};

TEST_F(DirListRunTest, HeaderCentredOnTheTopBorderAndCutInTheMiddle) {
  const HeaderCase cases[] = {
      {"", 41, " C:\\*.* "},
      {"ABCDEFGH/ABCDEFGH/ABC", 30, " C:\\ABCDEFGH\\ABCDEFGH\\ABC\\*.* "},  // 28: not cut
      {"DIRECTOR/SUBDIREC/THIRDDIR", 30, " C:...R\\SUBDIREC\\THIRDDIR\\*.* "},
  };
  for (const auto& c : cases) {
    const std::filesystem::path start = root().MakeDir(c.start);
    root().Write((std::filesystem::path(c.start) / "F.TXT").string(), {});
    config().start_dir = start.string();
    Start();
    ASSERT_TRUE(CreateViewerList());
    ASSERT_EQ(Run({kEsc}), PickQuit);
    const std::string shown = c.shown;
    EXPECT_EQ(Text(4, c.column, shown.size()), shown) << c.start;
    EXPECT_EQ(AttrAt(4, c.column), 0x4F);
    EXPECT_EQ(static_cast<uint8_t>(Text(4, c.column - 1, 1)[0]), 0xCD);
    EXPECT_EQ(static_cast<uint8_t>(Text(4, c.column + static_cast<unsigned>(shown.size()), 1)[0]), 0xCD);
    InitDirListModule();
  }
}

TEST_F(DirListRunTest, EntersAndLeavesDirectoriesWithoutChangingTheCurrentOne) {
  root().MakeDir("SUB");
  root().Write("SUB/PIC.PCX", {});
  root().Write("TOP.PCX", {});
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kUp, kEnter, kEnter}), PickSelect);
  EXPECT_EQ(GetSelectedName(), "PIC.PCX");
  EXPECT_EQ(GetSelectedPath(), "C:\\SUB\\PIC.PCX");
  EXPECT_EQ(ListDirectory(), "C:\\SUB\\");
  EXPECT_EQ(NameOnRow(5), "..");
  EXPECT_EQ(Text(5, 39, 9), "    <dir>");
  EXPECT_EQ(Text(4, 39, 12), " C:\\SUB\\*.* ");
  std::string current;
  ASSERT_EQ(DosCurrentDir(0, current), DosOk);
  EXPECT_EQ(current, "C:\\");

  // ".." leads back to the root, which has no ".." of its own.
  ASSERT_EQ(Run({kUp, kEnter, kEsc}), PickQuit);
  EXPECT_EQ(ListDirectory(), "C:\\");
  EXPECT_EQ(NameOnRow(5), "sub");
  EXPECT_EQ(NameOnRow(6), "top.pcx");
  EXPECT_EQ(HighlightedFileRow(), 6u);
  EXPECT_EQ(static_cast<uint8_t>(Text(7, 24, 1)[0]), 0xC8);
  EXPECT_EQ(TraceText().find("\"chdir\""), std::string::npos);
}

TEST_F(DirListRunTest, ChosenFileStaysHighlightedInTheNextRun) {
  Files({"A.PCX", "B.PCX", "C.PCX"});
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kDown, kEnter}), PickSelect);
  EXPECT_EQ(GetSelectedName(), "B.PCX");
  ASSERT_EQ(Run({kEnter}), PickSelect);
  EXPECT_EQ(GetSelectedName(), "B.PCX");
}

TEST_F(DirListRunTest, EscGivesBackTheScreenUnderTheWindow) {
  Start();
  Files({"A.PCX"});
  for (uint8_t row = 1; row <= 25; ++row) FastWrite(std::string(80, static_cast<char>('A' + row)), row, 1, 0x1F);
  const std::string before(reinterpret_cast<const char*>(DisplayMemoryB800()), 4000);
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEsc}), PickQuit);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(DisplayMemoryB800()), 4000), before);
  CloseDirList();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(DisplayMemoryB800()), 4000), before);
}

TEST_F(DirListRunTest, WindowGivesBackTheOldAreaWhenItShrinksInAnotherDirectory) {
  for (int i = 1; i <= 10; ++i) root().Write("F" + std::to_string(i) + ".PCX", {});
  root().MakeDir("SUB");
  Start();
  FastWrite(std::string(80, '#'), 12, 1, 0x1F);
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({kEnd, kEnter, kEsc}), PickQuit);  // "sub" sorts last
  EXPECT_EQ(ListDirectory(), "C:\\SUB\\");
  EXPECT_EQ(Text(12, 1, 80), std::string(80, '#'));
  EXPECT_EQ(AttrAt(12, 30), 0x1F);
}

TEST_F(DirListRunTest, EmptyRootEndsTheRunWithAnErrorAndATone) {
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({}), PickError);
  EXPECT_EQ(TakeLastError(), DirListEmpty);
  EXPECT_EQ(TakeLastError(), 0);  // reading the code clears it
  EXPECT_EQ(GetSelectedName(), "");
  EXPECT_EQ(GetSelectedPath(), "");
  EXPECT_NE(TraceText().find("\"ev\":\"tone\",\"hz\":220"), std::string::npos);
  EXPECT_EQ(machine().speaker().Frequency(), 0u);
}

TEST_F(DirListRunTest, MoreEntriesThanTheStoreHoldsIsAnError) {
  for (int i = 1; i <= 30; ++i) root().Write("F" + std::to_string(i) + ".PCX", {});
  Start();
  ASSERT_TRUE(CreateViewerList(100));
  ASSERT_EQ(Run({}), PickError);
  EXPECT_EQ(TakeLastError(), DirListOutOfMemory);
}

TEST_F(DirListRunTest, CreationFailsWhenTheHeapHasNoRoomForTheStore) {
  Start();
  EXPECT_FALSE(CreateViewerList(0));
  EXPECT_EQ(CreateStatus(), CreateOutOfMemory);
  const int32_t free_before = MemAvail();
  EXPECT_TRUE(CreateViewerList(kMaxHeapBlock));
  EXPECT_LT(MemAvail(), free_before);
  CloseDirList();
  EXPECT_EQ(MemAvail(), free_before);
}

// Eight levels of eight-letter names: "C:\" and 9 characters a level.
std::string DeepPath(int levels) {
  std::string path;
  for (int i = 0; i < levels; ++i) path += std::string(i == 0 ? "" : "/") + std::string(8, static_cast<char>('A' + i));
  return path;
}

// The test host that also takes down the bottom row and the highlighted line at one moment.
class WatchingHost : public testing_support::TestHost {
 public:
  explicit WatchingHost(int64_t look_at_ns) : look_at_ns_(look_at_ns) {}
  void Pump(platform::HostView machine) override {
    TestHost::Pump(machine);
    if (!looked_ && machine.NowNs() >= look_at_ns_) {
      looked_ = true;
      const uint8_t* cells = DisplayMemoryB800();
      for (unsigned column = 0; column < 80; ++column) bottom_row_ += static_cast<char>(cells[(24 * 80 + column) * 2]);
      for (unsigned row = 5; row <= 23; ++row) {
        if (cells[((row - 1) * 80 + 24) * 2 + 1] == 0x3F) highlighted_row_ = row;
      }
    }
  }
  int64_t NextWakeNs(platform::HostView machine) const override {
    return looked_ ? TestHost::NextWakeNs(machine) : std::min(look_at_ns_, TestHost::NextWakeNs(machine));
  }
  std::string bottom_row_;
  unsigned highlighted_row_ = 0;

 private:
  int64_t look_at_ns_;
  bool looked_ = false;
};

// A directory that cannot be listed is not entered, and the run goes on where it was: the
// listing and the highlight as they were, the error on the bottom row until the next key
// (which then does what it always does and puts the row back), the error tone, and no error
// left to take.
class DirListRefusalTest : public DirListRunTest {
 protected:
  struct Seen {
    std::string bottom_row_with_error;
    unsigned highlighted_row_with_error = 0;
  };
  // Starts in start (below the root), walks down from the first entry and presses Enter,
  // then, a second later, Up and Esc.
  Seen EnterAndGoOn(const std::string& start, unsigned downs) {
    config().start_dir = (root().path() / start).string();
    Start();
    EXPECT_TRUE(CreateViewerList(12 * 24));  // a store of a dozen entries
    FastWrite("what the program wrote", 25, 1, 0x07);
    WatchingHost watching(machine().NowNs() + 500'000'000);
    machine().SetHost(&watching);
    int64_t at = machine().NowNs();
    watching.ScheduleKey(at += 1'000'000, kHome);
    for (unsigned i = 0; i < downs; ++i) watching.ScheduleKey(at += 1'000'000, kDown);
    watching.ScheduleKey(at += 1'000'000, kEnter);
    watching.ScheduleKey(at += 1'000'000'000, kUp);
    watching.ScheduleKey(at += 1'000'000, kEsc);
    RunDirList();
    machine().SetHost(&host());
    return {watching.bottom_row_, watching.highlighted_row_};
  }
  static std::string ErrorRow(uint16_t error) {
    std::string row = "Error " + std::to_string(error);
    row.resize(80, ' ');
    return row;
  }
};

TEST_F(DirListRefusalTest, ADirectoryOfMoreEntriesThanTheStoreHolds) {
  Files({"A.PCX"});
  root().MakeDir("AAA");
  for (int i = 1; i <= 30; ++i) root().Write("BIG/F" + std::to_string(i) + ".PCX", {});
  const Seen seen = EnterAndGoOn("", 2);  // a.pcx, aaa, big
  EXPECT_EQ(seen.bottom_row_with_error, ErrorRow(DirListOutOfMemory));
  EXPECT_EQ(seen.highlighted_row_with_error, 7u);  // still on big
  EXPECT_EQ(GetLastCommand(), PickQuit);
  EXPECT_EQ(TakeLastError(), DirListNoError);
  EXPECT_EQ(ListDirectory(), "C:\\");
  EXPECT_EQ(NameOnRow(5), "a.pcx");
  EXPECT_EQ(NameOnRow(7), "big");
  EXPECT_EQ(AttrAt(6, 25), 0x3F);  // Up moved the highlight to aaa
  EXPECT_EQ(Text(25, 1, 22), "what the program wrote");
  EXPECT_NE(TraceText().find("\"ev\":\"tone\",\"hz\":220"), std::string::npos);

  // Run again, the list is as it was left; the directory is not read again.
  ASSERT_EQ(Run({kDown, kEsc}), PickQuit);
  EXPECT_EQ(AttrAt(7, 25), 0x3F);
}

TEST_F(DirListRefusalTest, ADirectoryTooDeepForWholePaths) {
  root().MakeDir(DeepPath(8));
  const Seen seen = EnterAndGoOn(DeepPath(7), 1);  // .., hhhhhhhh
  EXPECT_EQ(seen.bottom_row_with_error, ErrorRow(DirListPathTooLong));
  EXPECT_EQ(seen.highlighted_row_with_error, 6u);
  EXPECT_EQ(ListDirectory().size(), 66u);
  EXPECT_EQ(TakeLastError(), DirListNoError);
  EXPECT_EQ(Text(25, 1, 22), "what the program wrote");
}

TEST_F(DirListRefusalTest, ADirectoryThatMayNotBeRead) {
  ::chmod(root().path().c_str(), 0755);
  root().Write("A.PCX", {});
  ::chmod(root().MakeDir("CLOSED").c_str(), 0311);
  const int verdict = testing_support::RunUnprivileged([&] {
    const Seen seen = EnterAndGoOn("", 1);  // a.pcx, closed
    if (seen.bottom_row_with_error != ErrorRow(DosAccessDenied)) return 1;
    if (GetLastCommand() != PickQuit || ListDirectory() != "C:\\") return 2;
    return 0;
  });
  EXPECT_EQ(verdict, 0);
}

// The host's start file ("retroview FILE"): highlighted in the first reading, scrolled into
// view as the movement keys would bring it, and chosen at once by the first run; after that
// the list runs as ever, the file still highlighted.
TEST_F(DirListRunTest, StartFileIsHighlightedAndChosenAtOnce) {
  for (int i = 10; i < 40; ++i) root().Write("F" + std::to_string(i) + ".PCX", {});
  root().MakeDir("SUB");
  config().start_file = "F34.PCX";  // the 25th of 31 entries
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({}), PickSelect);
  EXPECT_EQ(GetSelectedPath(), "C:\\F34.PCX");
  EXPECT_EQ(HighlightedFileRow(), 23u);
  EXPECT_EQ(NameOnRow(23), "f34.pcx");
  EXPECT_EQ(NameOnRow(5), "f16.pcx");

  ASSERT_EQ(Run({kDown, kEsc}), PickQuit);
  EXPECT_EQ(GetSelectedName(), "F35.PCX");
  // A later reading of the same directory is an ordinary one.
  ASSERT_EQ(Run({kEnd, kEnter, kHome, kEnter, kEsc}), PickQuit);
  EXPECT_EQ(GetSelectedName(), "F10.PCX");
}

TEST_F(DirListRunTest, StartingTooDeepIsAnError) {
  root().MakeDir(DeepPath(8));
  config().start_dir = (root().path() / DeepPath(8)).string();
  Start();
  ASSERT_TRUE(CreateViewerList());
  ASSERT_EQ(Run({}), PickError);
  EXPECT_EQ(TakeLastError(), DirListPathTooLong);
}

// A host with a mouse: at given machine times it clicks on a screen row (moving there first),
// turns the wheel or types a key.
class MouseHost : public testing_support::TestHost {
 public:
  struct Action {
    int64_t at_ms;
    uint8_t click_row;  // from 1; 0: no click
    int wheel = 0;
    uint16_t key = 0;
  };
  explicit MouseHost(std::vector<Action> actions) : actions_(std::move(actions)) {}

  void Pump(platform::HostView machine) override {
    while (next_ < actions_.size() && actions_[next_].at_ms * 1'000'000 <= machine.NowNs()) {
      Act(platform::TheMachine(), actions_[next_++]);
    }
    TestHost::Pump(machine);
  }
  int64_t NextWakeNs(platform::HostView machine) const override {
    const int64_t wake = TestHost::NextWakeNs(machine);
    return next_ < actions_.size() ? std::min(wake, actions_[next_].at_ms * 1'000'000) : wake;
  }

 private:
  // The mouse sees the screen as the 80 x 25 cells of 8 x 8 dots that the driver's text screen
  // has, pointing at the middle of column 30.
  static void Act(Machine& machine, const Action& action) {
    Mouse& mouse = machine.mouse();
    if (action.click_row != 0) {
      mouse.MoveTo(29 * 8 + 4, (action.click_row - 1u) * 8 + 4, 640, 200);
      mouse.Press(Mouse::kLeft);
      mouse.Release(Mouse::kLeft);
    }
    if (action.wheel != 0) mouse.TurnWheel(action.wheel);
    if (action.key != 0) machine.keyboard().Push(action.key);
  }

  std::vector<Action> actions_;
  size_t next_ = 0;
};

TEST_F(DirListRunTest, MouseClicksHighlightAndChooseAndTheWheelScrolls) {
  // Five files on rows 5 to 9; the first is highlighted when the run starts.
  struct Case {
    const char* name;
    std::vector<MouseHost::Action> actions;
    uint8_t command;
    const char* selected;
  };
  const Case cases[] = {
      {"a click highlights, a second soon after chooses", {{10, 7}, {200, 7}}, PickSelect, "C.PCX"},
      {"both presses before the list looks", {{10, 8}, {10, 8}}, PickSelect, "D.PCX"},
      {"a click alone only highlights", {{10, 7}, {2000, 0, 0, kEsc}}, PickQuit, "C.PCX"},
      {"clicks a second apart are two single clicks", {{10, 6}, {1010, 6}, {2000, 0, 0, kEsc}}, PickQuit, "B.PCX"},
      {"a second click two rows away is a single one", {{10, 5}, {100, 7}, {2000, 0, 0, kEsc}}, PickQuit, "C.PCX"},
      {"a click beside the entries does nothing", {{10, 12}, {100, 12}, {2000, 0, 0, kEsc}}, PickQuit, "A.PCX"},
      {"the wheel moves a notch an entry", {{10, 0, 3}, {2000, 0, 0, kEsc}}, PickQuit, "D.PCX"},
      {"and stops at either end", {{10, 0, 9}, {20, 0, -2}, {30, 0, -7}, {40, 0, 1}, {2000, 0, 0, kEsc}}, PickQuit, "B.PCX"},
  };
  Files({"A.PCX", "B.PCX", "C.PCX", "D.PCX", "E.PCX"});
  Start();
  InitMouseModule();
  ASSERT_TRUE(MouseInstalled());
  ASSERT_TRUE(CreateViewerList());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run({kHome, kEnter}), PickSelect);  // the next run starts on the first entry
    std::vector<MouseHost::Action> actions = c.actions;
    const int64_t start_ms = machine().NowNs() / 1'000'000;
    for (MouseHost::Action& action : actions) action.at_ms += start_ms;
    MouseHost mouse(actions);
    machine().SetHost(&mouse);
    RunDirList();
    machine().SetHost(&host());
    EXPECT_EQ(GetLastCommand(), c.command);
    EXPECT_EQ(GetSelectedName(), c.selected);
  }
}

TEST_F(DirListRunTest, WhatTheMouseDidBeforeTheRunIsForgotten) {
  Files({"A.PCX", "B.PCX", "C.PCX"});
  Start();
  InitMouseModule();
  ASSERT_TRUE(CreateViewerList());
  Mouse& mouse = machine().mouse();
  mouse.MoveTo(30 * 8, 6 * 8, 640, 200);  // row 7
  for (int i = 0; i < 2; ++i) {
    mouse.Press(Mouse::kLeft);
    mouse.Release(Mouse::kLeft);
  }
  mouse.TurnWheel(1);
  ASSERT_EQ(Run({kEnter}), PickSelect);
  EXPECT_EQ(GetSelectedName(), "A.PCX");
}

}  // namespace
