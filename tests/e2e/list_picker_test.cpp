// The shell and its file list, run whole on the headless host: what the text screen shows cell
// by cell (characters and attributes) for folders of known names, sizes and times, how the
// keys move through them, and how the program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/list_harness.h"

namespace list_e2e {
namespace {

using platform::DisplayClass;

// The list's colours as the shell gives them.
constexpr uint8_t kBorder = 0x4A, kHeader = 0x4F, kFileLine = 0x4E, kDirLine = 0x4F;
constexpr uint8_t kHighlightedFile = 0x7A, kHighlightedDir = 0x3F;

// The window as the settings make it: inside columns 25 to 64 from row 5, border around it.
constexpr int kOuterLeft = 24, kOuterRight = 65, kOuterTop = 4, kInsideLeft = 25;

struct Line {
  std::string text;  // the 40 columns of the entry line
  uint8_t attr;
};

std::string Pad(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string RightAlign(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// An entry line: a blank, the name in 13 columns, the size (or "<dir>") right-aligned in 9, a
// blank and the date, a blank and the time, a blank. A size of ten digits takes its extra
// column from the name's, so the line keeps its 40 columns.
std::string EntryLine(const std::string& name, const std::string& size, const std::string& date,
                      const std::string& time) {
  return " " + Pad(name, 13 + 9 - std::max<size_t>(size.size(), 9)) + RightAlign(size, 9) + " " + date + " " +
         time + " ";
}

std::string Repeat(const std::string& cell, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += cell;
  return text;
}

// The framed list with its header centred on the top border (headers of even length, which
// centre exactly in the 42 columns of the frame).
void DrawList(ExpectedScreen& screen, const std::string& header, const std::vector<Line>& lines) {
  const int rows = static_cast<int>(lines.size());
  const int bottom = kOuterTop + rows + 1;
  screen.Put(kOuterTop, kOuterLeft, "╔" + Repeat("═", 40) + "╗", kBorder);
  screen.Put(bottom, kOuterLeft, "╚" + Repeat("═", 40) + "╝", kBorder);
  screen.Put(kOuterTop, kOuterLeft + (42 - static_cast<int>(header.size())) / 2, header, kHeader);
  for (int i = 0; i < rows; ++i) {
    screen.Put(kOuterTop + 1 + i, kOuterLeft, "║", kBorder);
    screen.Put(kOuterTop + 1 + i, kInsideLeft, lines[i].text, lines[i].attr);
    screen.Put(kOuterTop + 1 + i, kOuterRight, "║", kBorder);
  }
}

// The name shown on an entry row, without its padding.
std::string NameOnRow(const TextDump& dump, int row) {
  std::string name = dump.Text(row, 26, 38);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

int HighlightedRow(const TextDump& dump) {
  for (int row = 5; row <= 23; ++row) {
    const uint8_t attr = dump.Attr(row, kInsideLeft);
    if (attr == kHighlightedFile || attr == kHighlightedDir) return row;
  }
  return 0;
}

std::string ShowList(const Session& session, const std::string& dump) {
  return "until-idle\ntext " + session.Out(dump) + "\n";
}

// Every run of the list leaves the program's current directory where it was.
void ExpectNoDirectoryChange(const RunResult& run) { EXPECT_EQ(run.Count("chdir"), 0u); }

TEST(ListScreen, ThreeEntriesInAWindowShrunkToThemCellByCell) {
  Session session;
  session.AddDir("A.B", LocalTime{1993, 3, 7, 13, 5});
  session.AddFile("Zeta.PCX", std::vector<uint8_t>(1234), LocalTime{2001, 11, 21, 0, 30});
  session.AddFile(".hidden", std::vector<uint8_t>(7), LocalTime{1999, 12, 31, 12, 0});

  const RunResult run = session.Run(ShowList(session, "list.txt") + "key Esc\n");
  EXPECT_EQ(run.status, 0) << run.errors;

  // A directory named A.B sorts by its name and shows "<dir>"; a dot-file is listed under its
  // alias; the highlight starts on the first entry that is not a directory.
  ExpectedScreen screen;
  DrawList(screen, " C:\\*.* ",
           {{EntryLine("a.b", "<dir>", " 3/07/93", " 1:05p"), kDirLine},
            {EntryLine("hidden~1", "7", "12/31/99", "12:00p"), kHighlightedFile},
            {EntryLine("zeta.pcx", "1234", "11/21/01", "12:30a"), kFileLine}});
  ExpectScreen(session.Dump("list.txt"), screen);
  ExpectNoDirectoryChange(run);
}

TEST(ListScreen, DatePictureAndTwelveHourTimeColumns) {
  struct Case {
    const char* name;
    uint64_t size;
    LocalTime time;
    const char* date;
    const char* clock;
  };
  const Case cases[] = {
      {"a.pcx", 0, {1993, 3, 7, 13, 5}, " 3/07/93", " 1:05p"},
      {"b.pcx", 1, {2000, 1, 1, 0, 30}, " 1/01/00", "12:30a"},
      {"c.pcx", 22, {2010, 10, 10, 12, 0}, "10/10/10", "12:00p"},
      {"d.pcx", 333, {2099, 12, 31, 23, 59}, "12/31/99", "11:59p"},
      {"e.pcx", 4444, {1975, 6, 15, 10, 10}, " 1/01/80", "12:00a"},  // DOS dates start in 1980
      {"f.pcx", 999999999, {2005, 2, 9, 11, 5}, " 2/09/05", "11:05a"},
      {"g.pcx", 1000000000, {2005, 2, 9, 9, 0}, " 2/09/05", " 9:00a"},
  };
  Session session;
  for (const Case& c : cases) {
    const auto path = session.AddFile(c.name, {});
    std::filesystem::resize_file(path, c.size);  // sparse: no disk space taken
    Session::SetTime(path, c.time);
  }
  const RunResult run = session.Run(ShowList(session, "list.txt") + "key Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const TextDump dump = session.Dump("list.txt");
  ASSERT_TRUE(dump.Valid());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int row = 5 + static_cast<int>(i);
    EXPECT_EQ(dump.Text(row, kInsideLeft, 64), EntryLine(c.name, std::to_string(c.size), c.date, c.clock))
        << c.name;
  }
}

TEST(ListScreen, SortsLowerCaseNamesByCharacterCodeWithDirectoriesAmongFiles) {
  Session session;
  for (const char* name : {"~t.pcx", "B.PCX", "{x}.pcx", "a.txt", "_u.pcx", ".z"}) session.AddFile(name, {});
  session.AddDir("Sub");
  session.AddDir("A.B");
  const auto read_only = session.AddFile("ro.pcx", {});
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                              std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);

  const RunResult run = session.Run(ShowList(session, "list.txt") + "key Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const TextDump dump = session.Dump("list.txt");
  // "_" (5Fh) sorts before the letters only in lower case; read-only and hidden files are
  // listed like the others.
  const std::vector<std::string> expected = {"_u.pcx", "a.b", "a.txt", "b.pcx", "ro.pcx",
                                             "sub",    "z~1", "{x}.pcx", "~t.pcx"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(NameOnRow(dump, 5 + static_cast<int>(i)), expected[i]);
  EXPECT_EQ(dump.Text(5 + static_cast<int>(expected.size()), kOuterLeft, kOuterLeft), "╚");
  EXPECT_EQ(dump.Attr(6, 40), kDirLine);
  EXPECT_EQ(dump.Attr(10, 40), kDirLine);
  EXPECT_EQ(dump.Attr(5, 40), kHighlightedFile);
  EXPECT_EQ(dump.Attr(7, 40), kFileLine);
}

// f01.pcx to f29.pcx.
std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "f%02d.pcx", number);
  return name;
}

// 29 files and a directory that sorts last.
void AddThirtyEntries(const Session& session, const std::vector<uint8_t>& bytes = {}) {
  for (int i = 1; i <= 29; ++i) session.AddFile(FileName(i), bytes, LocalTime{2020, 5, 6, 7, 8});
  session.AddDir("zz", LocalTime{2020, 5, 6, 7, 8});
}

TEST(ListScreen, ThirtyEntriesTakeNineteenRowsAboveTheBottomLine) {
  Session session;
  AddThirtyEntries(session);
  const RunResult run = session.Run(ShowList(session, "list.txt") + "key Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;

  ExpectedScreen screen;
  std::vector<Line> lines;
  for (int i = 1; i <= 19; ++i) {
    lines.push_back({EntryLine(FileName(i), "0", " 5/06/20", " 7:08a"), i == 1 ? kHighlightedFile : kFileLine});
  }
  DrawList(screen, " C:\\*.* ", lines);
  ExpectScreen(session.Dump("list.txt"), screen);
}

TEST(ListKeys, MovementKeysMoveTheHighlightAndScrollTheWindow) {
  struct Case {
    const char* keys;
    std::string top;          // entry on the first row
    int row;                  // row of the highlight
    std::string highlighted;  // its entry
  };
  const Case cases[] = {
      {"", FileName(1), 5, FileName(1)},
      {"Down", FileName(1), 6, FileName(2)},
      {"Down Up", FileName(1), 5, FileName(1)},
      {"Up", FileName(1), 5, FileName(1)},
      {"End", FileName(12), 23, "zz"},
      {"End Down", FileName(12), 23, "zz"},
      {"End Up", FileName(12), 22, FileName(29)},
      {"End Home", FileName(1), 5, FileName(1)},
      {"PgDn", FileName(12), 13, FileName(20)},
      {"PgDn PgUp", FileName(1), 5, FileName(1)},
      // The BIOS buffer holds 15 keys; the presses typed beyond them are lost.
      {"Down x19", FileName(1), 20, FileName(16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session session;
    AddThirtyEntries(session);
    std::string script;
    std::string keys = c.keys;
    // "Down x19" is one repeated key; the others are single keys.
    if (keys.find(" x") != std::string::npos) {
      script += "key " + keys + "\n";
    } else {
      for (size_t start = 0; start < keys.size();) {
        const size_t end = std::min(keys.find(' ', start), keys.size());
        script += "key " + keys.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
    const RunResult run = session.Run(script + ShowList(session, "list.txt") + "key Esc\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const TextDump dump = session.Dump("list.txt");
    EXPECT_EQ(NameOnRow(dump, 5), c.top);
    EXPECT_EQ(HighlightedRow(dump), c.row);
    EXPECT_EQ(NameOnRow(dump, c.row), c.highlighted);
  }
}

TEST(ListScreen, HeaderShowsThePathOrItsDriveAndLastCharacters) {
  struct Case {
    const char* start;
    const char* header;
  };
  const Case cases[] = {
      {"", " C:\\*.* "},
      {"sub", " C:\\SUB\\*.* "},
      // 28 characters are shown whole.
      {"abcdefgh/abcdefgh/abc", " C:\\ABCDEFGH\\ABCDEFGH\\ABC\\*.* "},
      // 29 and more: the drive, "..." and the last 23.
      {"abcdefgh/abcdefgh/abcd", " C:...DEFGH\\ABCDEFGH\\ABCD\\*.* "},
      {"verylongdirectoryname/another/third", " C:...YLO~1\\ANOTHER\\THIRD\\*.* "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Session session;
    session.AddFile((std::filesystem::path(c.start) / "x.pcx").string(), {});
    RunSettings settings;
    settings.start = c.start;
    const RunResult run = session.Run(ShowList(session, "list.txt") + "key Esc\n", settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    const TextDump dump = session.Dump("list.txt");
    const std::string header = c.header;
    const int column = kOuterLeft + (42 - static_cast<int>(header.size())) / 2;
    EXPECT_EQ(dump.Text(4, column, column + static_cast<int>(header.size()) - 1), header);
    EXPECT_EQ(dump.Text(4, column - 1, column - 1), "═");
    EXPECT_EQ(dump.Text(4, column + static_cast<int>(header.size()), column + static_cast<int>(header.size())), "═");
    for (int i = 0; i < static_cast<int>(header.size()); ++i) EXPECT_EQ(dump.Attr(4, column + i), kHeader);
    // A start below the drive's root has its parent entry; the root has none.
    EXPECT_EQ(NameOnRow(dump, 5), std::string(c.start).empty() ? "x.pcx" : "..");
  }
}

// A picture a key ends: the script waits for its mode, presses Space and waits for the list.
std::string ViewAndReturn(const Session& session, const std::string& dump) {
  return "key Enter\nuntil-mode 13\nkey Space\nuntil-mode 3\n" + ShowList(session, dump);
}

TEST(ListDirectories, EnteringAndLeavingShowsParentEntryOnlyBelowTheRoot) {
  Session session;
  session.AddFile("a.pcx", SmallPicture(1), LocalTime{2011, 1, 2, 3, 4});
  session.AddDir("sub/deeper", LocalTime{2012, 2, 3, 4, 5});
  session.AddFile("sub/inner.pcx", SmallPicture(2), LocalTime{2013, 3, 4, 5, 6});
  Session::SetTime(session.Drive() / "sub", LocalTime{2014, 4, 5, 6, 7});
  Session::SetTime(session.Drive(), LocalTime{2015, 5, 6, 7, 8});

  const std::string script = ShowList(session, "root.txt") +
                             "key Down\nkey Enter\n" + ShowList(session, "sub.txt") +
                             ViewAndReturn(session, "after_view.txt") +
                             "key Home\nkey Enter\n" + ShowList(session, "back.txt") + "key Esc\n";
  const RunResult run = session.Run(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  ExpectedScreen root;
  DrawList(root, " C:\\*.* ",
           {{EntryLine("a.pcx", std::to_string(SmallPicture(1).size()), " 1/02/11", " 3:04a"), kHighlightedFile},
            {EntryLine("sub", "<dir>", " 4/05/14", " 6:07a"), kDirLine}});
  ExpectScreen(session.Dump("root.txt"), root);
  ExpectScreen(session.Dump("back.txt"), root);

  // The ".." of a subdirectory carries the date of the parent, as DOS's own entry does.
  ExpectedScreen sub;
  DrawList(sub, " C:\\SUB\\*.* ",
           {{EntryLine("..", "<dir>", " 5/06/15", " 7:08a"), kDirLine},
            {EntryLine("deeper", "<dir>", " 2/03/12", " 4:05a"), kDirLine},
            {EntryLine("inner.pcx", std::to_string(SmallPicture(2).size()), " 3/04/13", " 5:06a"), kHighlightedFile}});
  ExpectScreen(session.Dump("sub.txt"), sub);
  ExpectScreen(session.Dump("after_view.txt"), sub);

  // The chosen file is opened by its full path; the current directory never moves.
  const std::vector<TraceEvent> opens = run.Events("open");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(Field(opens[0], "path"), "C:\\SUB\\INNER.PCX");
  EXPECT_EQ(Field(opens[0], "result"), "0");
  ExpectNoDirectoryChange(run);
}

// A directory of more entries than the list holds is not entered: the session goes on in the
// directory it was in, with the error on the bottom row until the next key.
TEST(ListDirectories, ASubdirectoryOfFiveThousandFilesIsNotEnteredAndTheListStays) {
  Session session;
  session.AddFile("a.pcx", SmallPicture(1), LocalTime{2011, 1, 2, 3, 4});
  session.AddDir("big", LocalTime{2012, 2, 3, 4, 5});
  for (int i = 0; i < 5000; ++i) std::ofstream(session.Drive() / "big" / ("f" + std::to_string(i) + ".pcx"));
  Session::SetTime(session.Drive() / "big", LocalTime{2012, 2, 3, 4, 5});
  const std::string script = "key Down\nkey Enter\n" + ShowList(session, "refused.txt") + "key Up\n" +
                             ShowList(session, "after_key.txt") + ViewAndReturn(session, "after_view.txt") +
                             "key Esc\n";
  const RunResult run = session.Run(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  ExpectedScreen refused;
  DrawList(refused, " C:\\*.* ",
           {{EntryLine("a.pcx", std::to_string(SmallPicture(1).size()), " 1/02/11", " 3:04a"), kFileLine},
            {EntryLine("big", "<dir>", " 2/03/12", " 4:05a"), kHighlightedDir}});
  refused.Put(25, 1, "Error 8", 0x07);
  ExpectScreen(session.Dump("refused.txt"), refused);

  ExpectedScreen back;
  DrawList(back, " C:\\*.* ",
           {{EntryLine("a.pcx", std::to_string(SmallPicture(1).size()), " 1/02/11", " 3:04a"), kHighlightedFile},
            {EntryLine("big", "<dir>", " 2/03/12", " 4:05a"), kDirLine}});
  ExpectScreen(session.Dump("after_key.txt"), back);
  ExpectScreen(session.Dump("after_view.txt"), back);
  ASSERT_EQ(run.Count("open"), 1u);
  EXPECT_EQ(Field(run.Events("open")[0], "path"), "C:\\A.PCX");
  EXPECT_EQ(run.Count("tone"), 1u);  // the list's error signal, and nothing of a picture's
}

TEST(ListDirectories, HighlightAndScrollSurviveAView) {
  Session session;
  AddThirtyEntries(session, SmallPicture(3));
  const std::string script = "key End\nkey Up\n" + ShowList(session, "before.txt") +
                             ViewAndReturn(session, "after.txt") + "key Esc\n";
  const RunResult run = session.Run(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const TextDump before = session.Dump("before.txt");
  ASSERT_TRUE(before.Valid());
  EXPECT_EQ(NameOnRow(before, HighlightedRow(before)), FileName(29));
  EXPECT_EQ(NameOnRow(before, 5), FileName(12));
  const TextDump after = session.Dump("after.txt");
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.attrs, before.attrs);
  ASSERT_EQ(run.Count("open"), 1u);
  EXPECT_EQ(Field(run.Events("open")[0], "path"), "C:\\F29.PCX");
}

TEST(ListEnd, EgaRefusesEachAnimationChoiceAndEscGivesBackTheScreenUnderTheWindow) {
  Session session;
  session.AddFile("anim.fli", std::vector<uint8_t>(300), LocalTime{2001, 2, 3, 16, 45});
  session.AddFile("b.pcx", {}, LocalTime{2001, 2, 3, 16, 45});
  RunSettings ega;
  ega.display = DisplayClass::Ega;
  const RunResult run = session.Run("key Enter\nkey Enter\nkey Enter\n" + ShowList(session, "list.txt") +
                                        "key Esc\nuntil-idle\ntext " + session.Out("end.txt") + "\n",
                                    ega);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.Count("exit"), 1u);
  EXPECT_EQ(Field(run.Events("exit")[0], "status"), "0");

  // Once per choice, each message on the next line; no mode 13h is set, and the list stays.
  const std::string message = "This program requires VGA graphics mode!";
  const std::vector<TraceEvent> lines = run.Events("stdout");
  ASSERT_EQ(lines.size(), 3u);
  for (const TraceEvent& line : lines) EXPECT_EQ(Field(line, "text"), message);
  for (const TraceEvent& line : run.Events("mode")) EXPECT_EQ(Field(line, "requested"), "3");

  ExpectedScreen messages;
  for (int row = 1; row <= 3; ++row) messages.Put(row, 1, message, 0x07);
  ExpectedScreen with_list = messages;
  DrawList(with_list, " C:\\*.* ",
           {{EntryLine("anim.fli", "300", " 2/03/01", " 4:45p"), kHighlightedFile},
            {EntryLine("b.pcx", "0", " 2/03/01", " 4:45p"), kFileLine}});
  ExpectScreen(session.Dump("list.txt"), with_list);
  // Esc takes the window away and puts back what it covered.
  ExpectScreen(session.Dump("end.txt"), messages);
}

TEST(ListEnd, EmptyRootEndsAtOnceWithTheErrorOnTheBottomRow) {
  Session session;
  const RunResult run = session.Run("wait 1000\ntext " + session.Out("end.txt") + "\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  ExpectedScreen screen;
  screen.Put(25, 1, "Error 18", 0x07);
  ExpectScreen(session.Dump("end.txt"), screen);
  EXPECT_EQ(run.Count("tone"), 1u);  // the list's own error signal
  EXPECT_EQ(run.Count("quiet"), 1u);
}

TEST(ListEnd, HeapTooSmallForTheListEndsWithItsStatus) {
  for (const uint32_t heap_kb : {0u, 1u, 3u}) {
    SCOPED_TRACE(heap_kb);
    Session session;
    session.AddFile("a.pcx", {});
    RunSettings settings;
    settings.heap_kb = heap_kb;
    const RunResult run = session.Run("wait 100\ntext " + session.Out("end.txt") + "\n", settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string message = "Failed to Init DirList,  Status = 8";
    ExpectedScreen screen;
    screen.Put(1, 1, message, 0x07);
    ExpectScreen(session.Dump("end.txt"), screen);
    ASSERT_EQ(run.Count("stdout"), 1u);
    EXPECT_EQ(Field(run.Events("stdout")[0], "text"), message);
  }
}

TEST(ListChoice, OnlyTheExactExtensionFliIsPlayed) {
  struct Case {
    const char* name;
    bool played;
  };
  const Case cases[] = {{"ANIM.FLI", true}, {"anim.fli", true}, {"ANIM.FL", false}, {"ANIM.FLX", false}, {"FLI", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.AddFile(c.name, std::vector<uint8_t>(200));
    const RunResult run = session.Run("key Enter\nuntil-idle\nkey Esc\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    size_t animation_modes = 0;
    for (const TraceEvent& line : run.Events("mode")) animation_modes += Field(line, "requested") == "19" ? 1 : 0;
    // An animation that cannot be played is passed over without a word; a name that is no
    // picture's gets the picture path's beep.
    EXPECT_EQ(animation_modes, c.played ? 1u : 0u);
    EXPECT_EQ(run.Count("tone"), c.played ? 0u : 1u);
  }
}

}  // namespace
}  // namespace list_e2e
