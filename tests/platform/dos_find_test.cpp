/*
 * Runs DOS-style directory searches over a small host tree and checks which entries come back, in
 * what order and with what attributes, sizes and packed times, and which code ends each search.
 * The fixture writes the tree first and leaves StartMachine to the test, so a test can still
 * change modes or times on the host. Most tests drain a search through one helper; those that care
 * about position step a SearchRec by hand. The date packing is also tested alone, without a
 * machine.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/host_dir.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

struct Found {
  std::string name;
  uint8_t attr;
  bool operator==(const Found&) const = default;
};

// Used by gtest to print a mismatch. The attribute is widened to int because a uint8_t would print
// as a character: 0x20 on NORMAL.TXT gives "NORMAL.TXT/20".
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.name << "/" << std::hex << int{f.attr};
}

// Everything a search gives, and the code that ended it.
std::vector<Found> Search(std::string_view pattern, uint8_t mask, uint16_t* end = nullptr) {
  std::vector<Found> found;
  SearchRec rec;
  uint16_t result = FindFirst(pattern, mask, rec);
  while (result == DosOk) {
    found.push_back({rec.name, rec.attr});
    result = FindNext(rec);
  }
  // Anything but DosOk ends the loop, so a refused FindFirst and a normal run to the end both
  // arrive here. The list is empty for a refusal and for no match; only this code tells them
  // apart.
  if (end != nullptr) *end = result;
  return found;
}

// ASSERT_EQ returns from this helper alone: if the call fails the test is marked failed, but its
// body carries on.
void SetModificationTime(const fs::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime decide whether daylight saving applies; 0 would shift a June time
  // by an hour in zones that observe it then.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class DosFindTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    root().Write("normal.txt", {1, 2, 3});
    root().Write(".hidden", {});
    root().Write("zeta.pcx", {});
    root().MakeDir("subdir");
    root().Write("subdir/inner.fli", {});
    root().Write("subdir/.cache/x", {});
    ::chmod(root().Write("locked.txt", {}).c_str(), 0444);
  }
};

TEST_F(DosFindTest, MaskSelectsHiddenAndDirectoryEntriesAndNamesAreSorted) {
  StartMachine();
  const Found normal{"NORMAL.TXT", AttrArchive};
  // The host name .hidden is expected under a generated short name, with the hidden bit standing
  // for its leading dot.
  const Found hidden{"HIDDEN~1", AttrArchive | AttrHidden};
  // The drive is write-protected as a whole: a file nobody may write carries no read-only bit.
  const Found locked{"LOCKED.TXT", AttrArchive};
  const Found subdir{"SUBDIR", AttrDirectory};
  const Found zeta{"ZETA.PCX", AttrArchive};
  struct Case {
    uint8_t mask;
    std::vector<Found> expected;
  };
  // Hidden entries and directories appear only when the mask has their bit, and plain files come
  // with each of these masks. The read-only and archive bits add nothing, so that row equals the
  // row for 0.
  const std::vector<Case> cases = {
      {0x00, {locked, normal, zeta}},
      {AttrReadOnly | AttrArchive, {locked, normal, zeta}},
      {AttrHidden, {hidden, locked, normal, zeta}},
      {AttrDirectory, {locked, normal, subdir, zeta}},
      {AttrAnyFile, {hidden, locked, normal, subdir, zeta}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.mask});
    uint16_t end = 0;
    EXPECT_EQ(Search("*.*", c.mask, &end), c.expected);
    EXPECT_EQ(end, DosNoMoreFiles);
  }
  uint16_t end = 0;
  // The volume label bit alone suppresses even the plain files that mask 0 would give.
  EXPECT_TRUE(Search("*.*", AttrVolumeLabel, &end).empty());
  EXPECT_EQ(end, DosNoMoreFiles);
}

TEST_F(DosFindTest, SubdirectoriesHaveDotEntriesFirstAndTheRootHasNone) {
  StartMachine();
  const std::vector<Found> in_subdir = {
      {".", AttrDirectory}, {"..", AttrDirectory}, {"CACHE~1", AttrDirectory | AttrHidden},
      {"INNER.FLI", AttrArchive}};
  EXPECT_EQ(Search("C:\\SUBDIR\\*.*", AttrAnyFile), in_subdir);
  // With mask 0 the dot entries go too, since they are directories.
  EXPECT_EQ(Search("subdir\\*.*", 0), (std::vector<Found>{{"INNER.FLI", AttrArchive}}));
  for (const Found& f : Search("\\*.*", AttrAnyFile)) EXPECT_NE(f.name.front(), '.') << f.name;
}

TEST_F(DosFindTest, PatternsAndErrors) {
  StartMachine();
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
    uint16_t end;
  };
  // The searches use AttrDirectory, so HIDDEN~1 never appears but SUBDIR can. A pattern without a
  // match ends with DosNoMoreFiles; a bad directory, drive or character gives DosPathNotFound.
  const std::vector<Case> cases = {
      {"*.TXT", {"LOCKED.TXT", "NORMAL.TXT"}, DosNoMoreFiles},
      {"n*.*", {"NORMAL.TXT"}, DosNoMoreFiles},
      {"*", {"LOCKED.TXT", "NORMAL.TXT", "SUBDIR", "ZETA.PCX"}, DosNoMoreFiles},
      {"??????.TXT", {"LOCKED.TXT", "NORMAL.TXT"}, DosNoMoreFiles},
      {"ZETA.PCX", {"ZETA.PCX"}, DosNoMoreFiles},
      {"subdir", {"SUBDIR"}, DosNoMoreFiles},
      {"*.FLI", {}, DosNoMoreFiles},
      {"nodir\\*.*", {}, DosPathNotFound},
      {"normal.txt\\*.*", {}, DosPathNotFound},
      {"A:\\*.*", {}, DosPathNotFound},
      {"a|b.*", {}, DosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    uint16_t end = 0;
    std::vector<std::string> names;
    for (const Found& f : Search(c.pattern, AttrDirectory, &end)) names.push_back(f.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(end, c.end);
  }
  SearchRec never_started;
  EXPECT_EQ(FindNext(never_started), DosNoMoreFiles);
}

// A directory its user may not read, or may read but not enter (so that nothing of what it
// holds could be looked at), is refused as DOS refuses what it may not touch, not listed as
// empty.
TEST_F(DosFindTest, ADirectoryThatMayNotBeReadIsRefused) {
  ::chmod(root().path().c_str(), 0755);
  ::chmod(root().MakeDir("closed").c_str(), 0311);
  // The file goes in before the directory loses its enter bit. Mode 0311 lets a user enter but not
  // list, 0644 list but not enter.
  root().Write("sealed/inside.pcx", {});
  ::chmod((root().path() / "sealed").c_str(), 0644);
  // Permission bits do not hold root back, so the checks run unprivileged. Each failure returns
  // its own number, which the verdict shows.
  const int verdict = testing_support::RunUnprivileged([&] {
    StartMachine();
    uint16_t end = 0;
    if (!Search("CLOSED\\*.*", AttrAnyFile, &end).empty() || end != DosAccessDenied) return 1;
    if (DosChangeDir("CLOSED") != DosOk) return 2;
    // The current directory is now CLOSED, hence the leading backslash.
    if (!Search("\\SEALED\\*.*", 0, &end).empty() || end != DosAccessDenied) return 3;
    return 0;
  });
  EXPECT_EQ(verdict, 0);
}

TEST_F(DosFindTest, InterleavedSearchesKeepTheirOwnPlace) {
  StartMachine();
  SearchRec a;
  SearchRec b;
  ASSERT_EQ(FindFirst("*.*", 0, a), DosOk);
  ASSERT_EQ(FindFirst("SUBDIR\\*.*", AttrDirectory, b), DosOk);
  EXPECT_EQ(a.name, "LOCKED.TXT");
  EXPECT_EQ(b.name, ".");
  ASSERT_EQ(FindNext(a), DosOk);
  ASSERT_EQ(FindNext(b), DosOk);
  EXPECT_EQ(a.name, "NORMAL.TXT");
  EXPECT_EQ(b.name, "..");
}

TEST_F(DosFindTest, SizesAndPackedTimes) {
  SetModificationTime(root().path() / "normal.txt", LocalTime(1995, 6, 15, 13, 45, 31));
  // The 2nd, not the 1st, keeps the value positive in zones ahead of UTC.
  SetModificationTime(root().path() / "zeta.pcx", LocalTime(1970, 1, 2, 0, 0, 0));
  SetModificationTime(root().path() / "locked.txt", LocalTime(2200, 1, 1, 12, 0, 0));
  StartMachine();
  SearchRec rec;
  ASSERT_EQ(FindFirst("NORMAL.TXT", 0, rec), DosOk);
  EXPECT_EQ(rec.size, 3u);
  // 1995-06-15 13:45:30 (seconds in steps of two).
  EXPECT_EQ(rec.time >> 16, ((1995u - 1980) << 9) | (6u << 5) | 15u);
  EXPECT_EQ(rec.time & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
  // Before 1980 and after 2107 the time is clamped to the ends of the range.
  ASSERT_EQ(FindFirst("ZETA.PCX", 0, rec), DosOk);
  // The whole stamp is clamped, not just the year: 2 January 1970 becomes 1 January 1980,
  // midnight.
  EXPECT_EQ(rec.time, (((0u << 9) | (1u << 5) | 1u) << 16) | 0u);
  ASSERT_EQ(FindFirst("LOCKED.TXT", 0, rec), DosOk);
  EXPECT_EQ(rec.time, (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u));
}

// Date in the high word, time in the low one. For 2107-12-31 23:59:59 the year gives 127 << 9, so
// the date is FF9Fh; the seconds are halved to 29, so the time is BF7Dh.
TEST(PackDosDateTime, PacksFieldsAndClampsTheYear) {
  struct Case {
    int year, month, day, hour, minute, second;
    uint32_t packed;
  };
  const std::vector<Case> cases = {
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {1980, 1, 1, 0, 0, 1, 0x00210000},
      {2107, 12, 31, 23, 59, 59, 0xFF9FBF7D},
      {1979, 12, 31, 23, 59, 59, 0x00210000},
      {2108, 1, 1, 0, 0, 0, 0xFF9FBF7D},
      {2024, 2, 29, 8, 30, 10, (uint32_t{(44u << 9) | (2u << 5) | 29u} << 16) | ((8u << 11) | (30u << 5) | 5u)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackDosDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.packed) << c.year;
  }
}

}  // namespace
