/*
 * Checks how a screenshot gets its numbered name and its file: the first free number is used,
 * files already there keep their contents, and a failed save leaves nothing behind. The tests save
 * one tiny picture into a temporary directory, then look at the name given back and at the bytes
 * on disk. The last test has a second thread put links in the way while pictures are being saved.
 */
#include "host/window/window_screenshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/machine_fixture.h"
#include "support/png_read.h"

namespace host {
namespace {

platform::IndexedImage SmallPicture() {
  platform::IndexedImage picture;
  picture.Resize(4, 3);
  picture.palette[1] = {255, 0, 0};
  picture.colours = 2;
  picture.index[0] = 1;
  return picture;
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path) { return testing_support::ReadFileBytes(path); }

TEST(WindowScreenshot, NumberedNamesSkipExistingFilesAndLeaveThemAlone) {
  testing_support::TempDir dir;
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  // With 0002 taken beforehand, the two saves must give 0001 and 0003.
  dir.Write("retroview-0002.png", mine);
  std::string name, error;
  ASSERT_TRUE(SaveNumberedScreenshot(SmallPicture(), dir.path(), &name, &error)) << error;
  EXPECT_EQ(name, "retroview-0001.png");
  ASSERT_TRUE(SaveNumberedScreenshot(SmallPicture(), dir.path(), &name, &error)) << error;
  EXPECT_EQ(name, "retroview-0003.png");
  EXPECT_EQ(Bytes(dir.path() / "retroview-0002.png"), mine);
  EXPECT_FALSE(testing_support::ReadPng(dir.path() / "retroview-0001.png").Empty()) << "a PNG libpng reads";
}

TEST(WindowScreenshot, FailuresSayWhyAndLeaveNothing) {
  testing_support::TempDir dir;
  std::string name, error;
  EXPECT_FALSE(SaveNumberedScreenshot(SmallPicture(), dir.path() / "missing", &name, &error));
  EXPECT_FALSE(error.empty());
  // A picture that was never resized has nothing to save, so it must be refused without a file
  // being left.
  platform::IndexedImage empty;
  EXPECT_FALSE(SaveNumberedScreenshot(empty, dir.path(), &name, &error));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(ScreenshotName(42), "retroview-0042.png");
}

// A link put at the next free name, before or while F12 is pressed, never carries the picture
// to what it points at: the name is taken, or the link is left and the next name used. Bounded
// in time.
TEST(WindowScreenshot, LinksAtTheNextNameNeverLeadThePictureAway) {
  testing_support::TempDir dir;
  const std::filesystem::path victim = dir.Write("listed.pcx", {'m', 'i', 'n', 'e'});
  std::filesystem::create_symlink(victim, dir.path() / "retroview-0001.png");
  std::string name, error;
  ASSERT_TRUE(SaveNumberedScreenshot(SmallPicture(), dir.path(), &name, &error)) << error;
  EXPECT_EQ(name, "retroview-0002.png");
  std::filesystem::remove(dir.path() / "retroview-0001.png");
  std::filesystem::remove(dir.path() / "retroview-0002.png");

  const std::filesystem::path target = dir.path() / "retroview-0001.png";
  const std::filesystem::path staged = dir.path() / "staged";
  std::atomic<bool> stop{false};
  // The moment the picture's file appears, a link takes its name.
  std::thread attacker([&] {
    ::symlink(victim.c_str(), staged.c_str());
    while (!stop.load()) {
      struct stat info {};
      // lstat looks at the name itself, so a link already there does not count. rename then puts
      // the link in place in one step, and a new one is staged for the next round.
      if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::rename(staged.c_str(), target.c_str()) == 0) {
        ::symlink(victim.c_str(), staged.c_str());
      }
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    // The result is ignored because a save may succeed or fail here; what counts is that the
    // victim keeps its bytes.
    SaveNumberedScreenshot(SmallPicture(), dir.path(), &name, &error);
    // unlink removes a link and not its target, so the names become free again without touching
    // the victim.
    for (const char* made : {"retroview-0001.png", "retroview-0002.png"}) ::unlink((dir.path() / made).c_str());
  }
  stop.store(true);
  attacker.join();
  EXPECT_EQ(Bytes(victim), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

}  // namespace
}  // namespace host
