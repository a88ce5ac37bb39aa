/*
 * Checks numbered PNG saving from an RGB picture: the names chosen around an existing file, the
 * PNG signature, and failures that leave the directory empty.
 */
#include "host/window_screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/machine_fixture.h"

namespace host {
namespace {

platform::RgbImage SmallPicture() {
  platform::RgbImage picture;
  picture.Resize(4, 3);
  picture.rgb[0] = 255;
  return picture;
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path) { return testing_support::ReadFileBytes(path); }

TEST(WindowScreenshot, NumberedNamesSkipExistingFilesAndLeaveThemAlone) {
  testing_support::TempDir dir;
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  // Occupies the second number in advance, so two saves must yield 0001 and 0003 and leave these
  // four bytes as they are.
  dir.Write("retroview-0002.png", mine);
  std::string name, error;
  ASSERT_TRUE(SaveNumberedScreenshot(SmallPicture(), dir.path(), &name, &error)) << error;
  EXPECT_EQ(name, "retroview-0001.png");
  ASSERT_TRUE(SaveNumberedScreenshot(SmallPicture(), dir.path(), &name, &error)) << error;
  EXPECT_EQ(name, "retroview-0003.png");
  EXPECT_EQ(Bytes(dir.path() / "retroview-0002.png"), mine);
  const std::vector<uint8_t> png = Bytes(dir.path() / "retroview-0001.png");
  // Stops the test on a shorter file, where begin() + 8 would run past the end.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

TEST(WindowScreenshot, FailuresSayWhyAndLeaveNothing) {
  testing_support::TempDir dir;
  std::string name, error;
  EXPECT_FALSE(SaveNumberedScreenshot(SmallPicture(), dir.path() / "missing", &name, &error));
  EXPECT_FALSE(error.empty());
  // Never resized, so this save fails because of the picture although the directory exists.
  platform::RgbImage empty;
  EXPECT_FALSE(SaveNumberedScreenshot(empty, dir.path(), &name, &error));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The number is padded with zeros to four digits.
  EXPECT_EQ(ScreenshotName(42), "retroview-0042.png");
}

}  // namespace
}  // namespace host
