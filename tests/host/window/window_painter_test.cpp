/*
 * Paints small pictures into a buffer in memory and checks both the pixels and the rectangles that
 * Paint returns. Each dot's colour holds its column and row, so a window pixel tells which dot it
 * came from, and poisoned words show where nothing was written. A painter remembers its last call:
 * the same picture again draws nothing, changed dots are drawn alone, and a changed setting draws
 * the whole target, bars included.
 */
#include "host/window/window_painter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace host {
namespace {

// The top byte is DEh, while the layouts used here put 00h or FFh there, so no painted pixel can
// equal it.
constexpr uint32_t kPoison = 0xDEADBEEF;

// A picture whose every dot has its own colour: red the column, green the row.
platform::RgbImage Numbered(int width, int height) {
  platform::RgbImage picture;
  picture.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* dot = picture.rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      dot[0] = static_cast<uint8_t>(x);
      dot[1] = static_cast<uint8_t>(y);
      // A fixed blue keeps dot (0, 0) from being black, which would look like the bars.
      dot[2] = 0x55;
    }
  }
  return picture;
}

// Window pixels with a poisoned margin after every row and after the last, so a write outside
// the target shows.
struct Pixels {
  // Each row is three words longer than the window is wide, which is the margin that MarginsIntact
  // looks at.
  Pixels(int w, int h, PixelLayout layout = {}) : width(w), height(h), pitch_words(w + 3) {
    words.assign(static_cast<size_t>(pitch_words) * h + 16, kPoison);
    // The target points into this object's own vector, so a copied Pixels would still paint into
    // the first one's buffer.
    target.pixels = reinterpret_cast<uint8_t*>(words.data());
    target.pitch = pitch_words * 4;
    target.width = w;
    target.height = h;
    target.layout = layout;
  }
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * pitch_words + x]; }
  // Leaves the margins as they are, so a stray write from an earlier Paint is not covered up.
  void Poison() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) words[static_cast<size_t>(y) * pitch_words + x] = kPoison;
  }
  bool MarginsIntact() const {
    for (int y = 0; y < height; ++y)
      for (int x = width; x < pitch_words; ++x)
        if (At(x, y) != kPoison) return false;
    for (size_t i = static_cast<size_t>(pitch_words) * height; i < words.size(); ++i)
      if (words[i] != kPoison) return false;
    return true;
  }
  int width, height, pitch_words;
  std::vector<uint32_t> words;
  PixelTarget target;
};

// Matches the default layout, where red is the highest of the three channels and the top byte
// stays zero.
uint32_t Xrgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

Placement At(int x, int y, int width, int height) {
  Placement p;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  return p;
}

TEST(WindowPainterTest, WholeFactorsMakeEqualBlocksInsideBlackBars) {
  const platform::RgbImage picture = Numbered(4, 3);
  Pixels pixels(16, 12);
  WindowPainter painter;
  // 4 x 3 dots at 3 x 2 window pixels each, 2 from the left, 3 from the top.
  const auto& painted = painter.Paint(picture, At(2, 3, 12, 6), pixels.target);
  ASSERT_EQ(painted, (std::vector<PaintedRect>{{0, 0, 16, 12}}));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 14 && y >= 3 && y < 9;
      // Taking off the bar and dividing by the block size gives the dot: window pixel (7, 6) is (7
      // - 2) / 3 = 1 and (6 - 3) / 2 = 1, dot (1, 1).
      const uint32_t expected = inside ? Xrgb(static_cast<uint8_t>((x - 2) / 3), static_cast<uint8_t>((y - 3) / 2), 0x55) : 0;
      ASSERT_EQ(pixels.At(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_TRUE(pixels.MarginsIntact());
}

TEST(WindowPainterTest, FractionalScalingKeepsOrderAndShowsEveryDot) {
  const platform::RgbImage picture = Numbered(7, 5);
  Pixels pixels(23, 13);
  WindowPainter painter;
  painter.Paint(picture, At(0, 0, 23, 13), pixels.target);
  std::vector<int> columns_seen(7), rows_seen(5);
  int last_column = 0, last_row = 0;
  for (int x = 0; x < 23; ++x) {
    // Red is the column number, so one window row is enough to see how all columns were spread.
    const int column = static_cast<int>(pixels.At(x, 0) >> 16 & 0xFF);
    ASSERT_GE(column, last_column);
    last_column = column;
    ++columns_seen[column];
  }
  for (int y = 0; y < 13; ++y) {
    const int row = static_cast<int>(pixels.At(0, y) >> 8 & 0xFF);
    ASSERT_GE(row, last_row);
    last_row = row;
    ++rows_seen[row];
  }
  // 23 / 7 and 13 / 5: every dot three or four pixels wide, two or three high.
  for (int n : columns_seen) EXPECT_TRUE(n == 3 || n == 4) << n;
  // A count of zero would mean a row of the picture that never shows.
  for (int n : rows_seen) EXPECT_TRUE(n == 2 || n == 3) << n;
}

TEST(WindowPainterTest, OnlyWhatChangedIsDrawnAgain) {
  platform::RgbImage picture = Numbered(6, 4);
  Pixels pixels(12, 8);
  WindowPainter painter;
  painter.Paint(picture, At(0, 0, 12, 8), pixels.target);
  EXPECT_TRUE(painter.Paint(picture, At(0, 0, 12, 8), pixels.target).empty()) << "nothing changed";

  pixels.Poison();
  // Only the blue byte, at offset 2 of the dot, is changed; the column and row numbers in red and
  // green stay readable.
  picture.rgb[(1 * 6 + 2) * 3 + 2] = 0x99;  // row 1, dot 2
  picture.rgb[(2 * 6 + 4) * 3 + 2] = 0x88;  // row 2, dot 4
  picture.rgb[(3 * 6 + 0) * 3 + 2] = 0x77;  // row 3, dots 0 and 1
  picture.rgb[(3 * 6 + 1) * 3 + 2] = 0x77;
  // The changed dots lie between dots 0 and 4, which at 2 pixels each are columns 0 to 9, hence x
  // 0 and width 10. Rows 1 to 3 give y 2 and height 6.
  const std::vector<PaintedRect> painted = painter.Paint(picture, At(0, 0, 12, 8), pixels.target);
  // Rows 1 to 3 are window rows 2 to 7, one run, handed on as one rectangle; of it only the
  // changed dots are drawn: columns 4-5 of rows 2-3, 8-9 of rows 4-5, 0-3 of rows 6-7.
  EXPECT_EQ(painted, (std::vector<PaintedRect>{{0, 2, 10, 6}}));
  const auto drawn = [](int x, int y) {
    return (y >= 2 && y < 4 && x >= 4 && x < 6) || (y >= 4 && y < 6 && x >= 8 && x < 10) || (y >= 6 && x < 4);
  };
  for (int y = 0; y < 8; ++y) {
    // Checks both ways: a changed dot must lose its poison, and a pixel inside the returned
    // rectangle whose dot did not change must keep it.
    for (int x = 0; x < 12; ++x) ASSERT_EQ(pixels.At(x, y) != kPoison, drawn(x, y)) << x << "," << y;
  }
  EXPECT_EQ(pixels.At(5, 3), Xrgb(2, 1, 0x99));
  EXPECT_EQ(pixels.At(9, 4), Xrgb(4, 2, 0x88));
  EXPECT_EQ(pixels.At(3, 7), Xrgb(1, 3, 0x77));

  // Dot 5 covers columns 10 and 11; row 0 is window rows 0 and 1, row 3 is rows 6 and 7.
  picture.rgb[(0 * 6 + 5) * 3 + 2] = 0x66;  // rows 0 and 3 apart: two rectangles
  picture.rgb[(3 * 6 + 5) * 3 + 2] = 0x66;
  EXPECT_EQ(painter.Paint(picture, At(0, 0, 12, 8), pixels.target),
            (std::vector<PaintedRect>{{10, 0, 2, 2}, {10, 6, 2, 2}}));
}

TEST(WindowPainterTest, AnyChangeOfSettingDrawsEverything) {
  const platform::RgbImage picture = Numbered(4, 4);
  struct Case {
    const char* name;
    // One signature serves all cases; each lambda names only the argument it changes.
    void (*change)(WindowPainter&, Placement&, Pixels&);
  };
  const Case cases[] = {
      {"invalidated", [](WindowPainter& painter, Placement&, Pixels&) { painter.Invalidate(); }},
      {"placement moved", [](WindowPainter&, Placement& placement, Pixels&) { placement.x = 1; }},
      {"layout changed", [](WindowPainter&, Placement&, Pixels& pixels) { pixels.target.layout.red_shift = 0; }},
  };
  for (const Case& c : cases) {
    Pixels pixels(10, 8);
    WindowPainter painter;
    // The picture is 8 wide in a window of 10, so column 9 is part of a bar, also after the
    // placement has moved by one.
    Placement placement = At(0, 0, 8, 8);
    painter.Paint(picture, placement, pixels.target);
    pixels.Poison();
    c.change(painter, placement, pixels);
    EXPECT_EQ(painter.Paint(picture, placement, pixels.target), (std::vector<PaintedRect>{{0, 0, 10, 8}})) << c.name;
    EXPECT_NE(pixels.At(9, 7), kPoison) << c.name << ": the bars are drawn again too";
  }
}

TEST(WindowPainterTest, ChannelsGoWhereTheLayoutSaysWithAlphaSet) {
  const platform::RgbImage picture = Numbered(2, 2);
  Pixels pixels(2, 2, PixelLayout{0, 8, 16, 0xFF000000});
  WindowPainter painter;
  painter.Paint(picture, At(0, 0, 2, 2), pixels.target);
  // Dot (1, 1) has red 1 at bit 0, green 1 at bit 8 and blue 55h at bit 16, which with the alpha
  // bits makes FF550101h.
  EXPECT_EQ(pixels.At(1, 1), 0xFF000000u | 0x55u << 16 | 1u << 8 | 1u);
}

TEST(WindowPainterTest, PlacementsReachingOutsideAreClipped) {
  const platform::RgbImage picture = Numbered(4, 4);
  // In turn: over the top and left edges, over the bottom right corner, wholly outside, and much
  // wider than the window.
  for (const Placement& placement : {At(-5, -3, 16, 16), At(6, 6, 8, 8), At(20, 20, 4, 4), At(0, 0, 64, 2)}) {
    Pixels pixels(8, 8);
    WindowPainter painter;
    painter.Paint(picture, placement, pixels.target);
    EXPECT_TRUE(pixels.MarginsIntact()) << placement.x << "," << placement.y;
  }
}

TEST(WindowPainterTest, PicturesAndTargetsThatCannotBeDrawnAreLeftAlone) {
  platform::RgbImage empty;
  platform::RgbImage short_of_bytes = Numbered(4, 4);
  // A 4 x 4 picture needs 48 bytes, so 10 do not match the size it states.
  short_of_bytes.rgb.resize(10);
  Pixels pixels(8, 8);
  WindowPainter painter;
  EXPECT_TRUE(painter.Paint(empty, At(0, 0, 8, 8), pixels.target).empty());
  EXPECT_TRUE(painter.Paint(short_of_bytes, At(0, 0, 8, 8), pixels.target).empty());
  PixelTarget narrow_pitch = pixels.target;
  // A row of 8 pixels takes 32 bytes; with a pitch of 8 the rows would overlap.
  narrow_pitch.pitch = 8;
  EXPECT_TRUE(painter.Paint(Numbered(4, 4), At(0, 0, 8, 8), narrow_pitch).empty());
  // Still poisoned: a refused Paint does not draw even the black bars.
  EXPECT_EQ(pixels.At(0, 0), kPoison);
}

}  // namespace
}  // namespace host
