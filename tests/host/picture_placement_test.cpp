/*
 * Checks how a picture grid is fitted into a window at about 4:3, and how a point in the window is
 * turned back into a point of the picture. A table pins exact rectangles, then a sweep over many
 * window sizes checks what must hold for each result, whatever its exact numbers. The pointer test
 * passes rectangles from PlacePicture on to PicturePointAt, so a change in placement can break it
 * too.
 */
#include "host/common/picture_placement.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Case {
  const char* name;
  int window_w, window_h, grid_w, grid_h;
  int x, y, w, h;
  // True where both sides are whole multiples of the grid. 320x200 in 1920x1080 goes 4 times
  // across and 5 times down, 1280 x 1000, and is centred at (1920 - 1280) / 2 = 320 and (1080 -
  // 1000) / 2 = 40.
  bool whole;
};

TEST(WindowGeometry, WholePixelsWhereTheWindowAllowsLetterboxOtherwise) {
  const Case cases[] = {
      {"640x480 doubled", 1280, 960, 640, 480, 0, 0, 1280, 960, true},
      {"640x480 doubled, pillarboxed", 1920, 1080, 640, 480, 320, 60, 1280, 960, true},
      {"320x200 at 4 x 5", 1920, 1080, 320, 200, 320, 40, 1280, 1000, true},
      {"320x200 exact 4:3 at 5 x 6", 1600, 1200, 320, 200, 0, 0, 1600, 1200, true},
      {"text: no whole factors near 4:3 fit", 1920, 1080, 720, 400, 240, 0, 1440, 1080, false},
      {"text at 3 x 4", 2160, 1600, 720, 400, 0, 0, 2160, 1600, true},
      {"whole pixels would waste the window", 1279, 959, 640, 480, 0, 0, 1278, 959, false},
      {"window smaller than the grid", 400, 300, 640, 480, 0, 0, 400, 300, false},
      {"tall window letterboxed", 800, 1000, 720, 400, 0, 200, 800, 600, false},
      // The VESA modes: square dots, and 640 x 400 with dots as tall as mode 13h's.
      {"800x600 at 2 x 2", 1920, 1200, 800, 600, 160, 0, 1600, 1200, true},
      {"1024x768 once", 1280, 800, 1024, 768, 128, 16, 1024, 768, true},
      {"640x400 stretched to 4:3, tall dots", 1920, 1200, 640, 400, 160, 0, 1600, 1200, false},
      {"640x400 at 5 x 6", 3200, 2400, 640, 400, 0, 0, 3200, 2400, true},
      {"640x400 at 1 x 1.2", 640, 480, 640, 400, 0, 0, 640, 480, false},
  };
  for (const Case& c : cases) {
    const Placement p = PlacePicture(c.window_w, c.window_h, c.grid_w, c.grid_h);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
    EXPECT_EQ(p.width, c.w) << c.name;
    EXPECT_EQ(p.height, c.h) << c.name;
    EXPECT_EQ(p.whole_pixels, c.whole) << c.name;
  }
}

TEST(WindowGeometry, EveryPlacementIsNearFourByThreeAndInsideTheWindow) {
  const int grids[][2] = {{720, 400}, {320, 200}, {640, 200}, {640, 350}, {640, 480}, {640, 400}, {800, 600}, {1024, 768}};
  for (const auto& grid : grids) {
    // The smallest window, 100 x 100, is smaller than each grid both ways, so shrinking is covered
    // as well as enlarging.
    for (int w = 100; w <= 2600; w += 97) {
      for (int h = 100; h <= 2000; h += 89) {
        const Placement p = PlacePicture(w, h, grid[0], grid[1]);
        ASSERT_GT(p.width, 0);
        ASSERT_GT(p.height, 0);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + p.width, w);
        EXPECT_LE(p.y + p.height, h);
        // 1.0 is exactly 4:3. The extra 0.01 leaves room for sides cut to whole pixels: 1278 x 959
        // gives about 0.9995.
        const double shape = static_cast<double>(p.width) / p.height / (4.0 / 3.0);
        EXPECT_NEAR(shape, 1.0, kShapeTolerance + 0.01) << w << "x" << h;
        if (p.whole_pixels) {
          EXPECT_EQ(p.width % grid[0], 0);
          EXPECT_EQ(p.height % grid[1], 0);
        } else {
          // The sharp stage is at least as large as the picture, and not a step larger.
          EXPECT_GE(grid[0] * p.prescale_x, p.width);
          // For a picture 1278 wide on a 640 grid only a factor of 2 passes: 1280 covers it, and
          // 640 is less than 1278. A shrunken picture must keep a factor of 1, which is why the
          // grid's own width is the least bound.
          EXPECT_LT(grid[0] * (p.prescale_x - 1), std::max(p.width, grid[0]));
          EXPECT_GE(grid[1] * p.prescale_y, p.height);
        }
      }
    }
  }
}

TEST(WindowGeometry, DegenerateSizesPlaceNothing) {
  EXPECT_EQ(PlacePicture(0, 600, 720, 400).width, 0);
  EXPECT_EQ(PlacePicture(800, 600, 0, 0).width, 0);
}

TEST(WindowGeometry, InitialWindowFitsTheDesktop) {
  int w = 0, h = 0;
  InitialWindowSize(1920, 1080, w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  InitialWindowSize(1024, 768, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // With no desktop size known the result is still a usable window, not an empty one.
  InitialWindowSize(0, 0, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(WindowGeometry, PictureDotUnderThePointer) {
  const Placement p = PlacePicture(1440, 1080, 720, 400);  // 1440 x 1080 at 0, 0
  int x = -1, y = -1;
  ASSERT_TRUE(PicturePointAt(p, 0, 0, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The answer counts pixels of the placed picture, not dots of the 720 x 400 grid, so the last
  // one is 1439, 1079.
  ASSERT_TRUE(PicturePointAt(p, 1439, 1079, x, y));
  EXPECT_EQ(x, 1439);
  EXPECT_EQ(y, 1079);
  const Placement boxed = PlacePicture(1920, 1080, 720, 400);  // 1440 x 1080 at 240, 0
  ASSERT_EQ(boxed.x, 240);
  ASSERT_TRUE(PicturePointAt(boxed, 245, 500, x, y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 500);
  EXPECT_FALSE(PicturePointAt(boxed, 100, 500, x, y)) << "in the pillarbox";
  EXPECT_EQ(x, 0) << "taken to the edge";
  EXPECT_EQ(y, 500);
  // Outside the picture the call returns false but still sets both values, each held to the
  // nearest edge: 1900 - 240 = 1660 becomes 1439, and -20 becomes 0.
  EXPECT_FALSE(PicturePointAt(boxed, 1900, -20, x, y));
  EXPECT_EQ(x, 1439);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(PicturePointAt(Placement{}, 10, 10, x, y)) << "nothing placed yet";
}

}  // namespace
}  // namespace host
