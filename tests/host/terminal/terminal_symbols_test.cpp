#include "host/terminal/terminal_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/terminal/noise_picture.h"
#include "host/terminal/terminal_graphics.h"
#include "support/machine_fixture.h"
#include "support/png_read.h"

namespace host {
namespace {

platform::RgbImage Picture(int width, int height, const std::vector<uint8_t>& rgb) {
  platform::RgbImage picture;
  picture.Resize(width, height);
  picture.rgb = rgb;
  return picture;
}

// A picture no scaling could keep: every dot its own colour.
TEST(PictureScaler, EachTargetDotIsTheShareOfTheSourceDotsItCovers) {
  struct Case {
    int width, height;
    std::vector<uint8_t> rgb;
    int to_width, to_height;
    std::vector<uint8_t> dots;
  };
  const Case cases[] = {
      // The same size: the same dots.
      {2, 1, {10, 20, 30, 40, 50, 60}, 2, 1, {10, 20, 30, 40, 50, 60}},
      // Twice the size: each dot twice, both ways.
      {2, 1, {10, 20, 30, 40, 50, 60}, 4, 2, {10, 20, 30, 10, 20, 30, 40, 50, 60, 40, 50, 60,
                                              10, 20, 30, 10, 20, 30, 40, 50, 60, 40, 50, 60}},
      // Half the size: the mean of each pair.
      {4, 1, {0, 0, 0, 100, 200, 50, 255, 255, 255, 1, 1, 1}, 2, 1, {50, 100, 25, 128, 128, 128}},
      // Two dots into three: the middle one takes half of each.
      {2, 1, {0, 0, 0, 200, 100, 255}, 3, 1, {0, 0, 0, 100, 50, 128, 200, 100, 255}},
  };
  for (const Case& c : cases) {
    PictureScaler scaler;
    scaler.Scale(Picture(c.width, c.height, c.rgb), c.to_width, c.to_height);
    EXPECT_EQ(scaler.Dots(), c.dots) << c.width << "x" << c.height << " to " << c.to_width << "x" << c.to_height;
  }
}

TEST(PictureScaler, TellsTheDotsThatChangedRowByRow) {
  PictureScaler scaler;
  platform::RgbImage picture = Noise(320, 200, 1);
  scaler.Scale(picture, 856, 320);
  for (const auto& change : scaler.Changes()) {
    ASSERT_EQ(change.from, 0);
    ASSERT_EQ(change.to, 856) << "all new";
  }
  scaler.Scale(picture, 856, 320);
  for (const auto& change : scaler.Changes()) ASSERT_GE(change.from, change.to) << "nothing changed";
  // One source dot, row 100, column 160: the target dots around (428, 160).
  picture.rgb[(100 * 320 + 160) * 3] ^= 0xFF;
  scaler.Scale(picture, 856, 320);
  int rows = 0;
  for (size_t y = 0; y < scaler.Changes().size(); ++y) {
    const auto& change = scaler.Changes()[y];
    if (change.from >= change.to) continue;
    ++rows;
    EXPECT_NEAR(static_cast<int>(y), 160, 2);
    EXPECT_GE(change.from, 425);
    EXPECT_LE(change.to, 432);
  }
  EXPECT_GE(rows, 1);
  EXPECT_LE(rows, 3);
  // A new size starts afresh.
  scaler.Scale(picture, 800, 300);
  EXPECT_EQ(scaler.Dots().size(), 800u * 300 * 3);
  EXPECT_EQ(scaler.Changes().front().to, 800);
}

// The same symbol and the colours it shows (a blank shows no foreground, a full block no
// background).
bool SameLook(TermCell a, TermCell b) {
  if (a.ch == U' ') a.fg = b.fg = {};
  if (a.ch == U'\u2588') a.bg = b.bg = {};
  return a == b;
}

bool SameCells(const SymbolCanvas& a, const SymbolCanvas& b, int cols, int rows) {
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      if (!SameLook(a.At(col, row), b.At(col, row))) {
        ADD_FAILURE() << "cell " << col << "," << row;
        return false;
      }
    }
  }
  return true;
}

// A picture drawn in tiles looks as drawn whole: the tiles' edges keep to the dither's period.
TEST(SymbolCanvas, TilesLookAsTheWholeGridWould) {
  constexpr int kCols = 107;
  constexpr int kRows = 40;
  for (const ColourDepth depth :
       {ColourDepth::TrueColour, ColourDepth::Palette256, ColourDepth::Palette16, ColourDepth::Palette8}) {
    SCOPED_TRACE(static_cast<int>(depth));
    platform::RgbImage picture;
    picture.Resize(320, 200);
    // A slow gradient, which the dither must break up, under noise in the corner.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint8_t* dot = &picture.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
        dot[0] = static_cast<uint8_t>(x / 3);
        dot[1] = static_cast<uint8_t>(y / 4);
        dot[2] = static_cast<uint8_t>(0x40 + y / 2);
      }
    }
    const platform::RgbImage noise = Noise(60, 40, 3);
    for (int y = 0; y < 40; ++y) std::copy_n(&noise.rgb[y * 60 * 3], 60 * 3, &picture.rgb[y * 320 * 3]);
    SymbolCanvas tiled(depth);
    tiled.Draw(picture, kCols, kRows);
    SymbolCanvas whole(depth, kCols);
    whole.Draw(picture, kCols, kRows);
    ASSERT_EQ(whole.TilesDrawn(), 1);
    EXPECT_TRUE(SameCells(tiled, whole, kCols, kRows));
  }
}

// Only the tiles that changed are drawn again, and they come out as the whole grid drawn afresh
// would have them: the dither and the symbols of a tile depend on its own dots only.
TEST(SymbolCanvas, ATileIsDrawnAgainOnlyWhenItChangedAndAsAFreshGridWouldDrawIt) {
  constexpr int kCols = 107;
  constexpr int kRows = 40;
  for (const ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Palette256, ColourDepth::Palette16}) {
    SCOPED_TRACE(static_cast<int>(depth));
    const platform::RgbImage first = Noise(320, 200, 7);
    platform::RgbImage second = first;
    // A block of 20 x 20 dots near the middle: a few tiles.
    for (int y = 90; y < 110; ++y) {
      for (int x = 150; x < 170; ++x)
        for (int k = 0; k < 3; ++k) second.rgb[(y * 320 + x) * 3 + k] = 0x40;
    }
    SymbolCanvas going(depth);
    going.Draw(first, kCols, kRows);
    const int tiles = going.TilesDrawn();
    EXPECT_EQ(tiles, ((kCols + going.TileCols() - 1) / going.TileCols()) * ((kRows + going.TileRows() - 1) / going.TileRows()));
    going.Draw(first, kCols, kRows);
    EXPECT_EQ(going.TilesDrawn(), 0) << "the same picture again";
    going.Draw(second, kCols, kRows);
    EXPECT_GE(going.TilesDrawn(), 1);
    EXPECT_LE(going.TilesDrawn(), tiles / 16);
    SymbolCanvas fresh(depth);
    fresh.Draw(second, kCols, kRows);
    EXPECT_TRUE(SameCells(going, fresh, kCols, kRows));
  }
}

// The demo folder's pictures as the screen shows them, from the built program: SUNSET.PCX
// exported, a frame of BOUNCE.FLI taken by a script.
class DemoPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir;
    const auto program = testing_support::ProgramPath();
    const auto make_demo = program.parent_path().parent_path() / "tools" / "retroview-make-demo";
    const std::string demo = (dir_->path() / "demo").string();
    const std::string script = dir_->Write("bounce.txt", {}).string();
    std::ofstream(script) << "until-mode 13\nwait 400\nshot " << (dir_->path() / "bounce.png").string()
                          << "\nkey Esc\nuntil-mode 3\nkey Esc\n";
    const std::string commands =
        "'" + make_demo.string() + "' '" + demo + "' >/dev/null && '" + program.string() + "' --export '" +
        (dir_->path() / "sunset.png").string() + "' '" + demo + "/PICTURES/SUNSET.PCX' && '" + program.string() +
        "' --host headless --script '" + script + "' '" + demo + "/BOUNCE.FLI'";
    made_ = std::system(commands.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static platform::RgbImage Load(const std::string& name) {
    if (!made_) return {};
    return testing_support::ReadPng(dir_->path() / name);
  }

  static testing_support::TempDir* dir_;
  static bool made_;
};

testing_support::TempDir* DemoPictures::dir_ = nullptr;
bool DemoPictures::made_ = false;

// The share of a cell that a block element's foreground covers (the symbols chafa is given).
double Coverage(char32_t ch) {
  switch (ch) {
    case U' ': return 0;
    case U'\u2588': return 1;
    case U'\u2580': case U'\u2584': case U'\u258C': case U'\u2590': case U'\u259A': case U'\u259E': return 0.5;
    case U'\u2594': case U'\u2595': return 0.125;
    case U'\u2596': case U'\u2597': case U'\u2598': case U'\u259D': return 0.25;
    case U'\u2599': case U'\u259B': case U'\u259C': case U'\u259F': return 0.75;
    default: break;
  }
  if (ch >= U'\u2581' && ch <= U'\u2587') return (ch - 0x2580) / 8.0;  // lower eighths
  if (ch >= U'\u2589' && ch <= U'\u258F') return (0x2590 - ch) / 8.0;  // left eighths
  ADD_FAILURE() << "not a block element: U+" << std::hex << static_cast<uint32_t>(ch);
  return 0.5;
}

struct Lab {
  double l, a, b;
  double Chroma() const { return std::hypot(a, b); }
};

Lab ToLab(const double rgb[3]) {
  double linear[3];
  for (int i = 0; i < 3; ++i) {
    const double v = rgb[i] / 255.0;
    linear[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  const double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
  const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
  const double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

struct HueErrors {
  std::vector<double> degrees;  // sorted
  int greyed = 0;
};

// The hue (CIELAB) of each block of 2 x 2 cells as the terminal shows it, each cell the mean of
// its two colours by the share of the cell they cover, against the hue of the picture over the
// same area; only where the picture has a colour (chroma 15 and more). Greyed: a block whose
// chroma fell below a third of the picture's.
HueErrors CompareHues(const platform::RgbImage& picture, const TermFrame& frame, const CellRect& rect) {
  HueErrors errors;
  for (int by = 0; by + 2 <= rect.rows; by += 2) {
    for (int bx = 0; bx + 2 <= rect.cols; bx += 2) {
      double shown[3] = {};
      double meant[3] = {};
      for (int y = by; y < by + 2; ++y) {
        for (int x = bx; x < bx + 2; ++x) {
          const TermCell& cell = frame.At(rect.col + x, rect.row + y);
          const double share = Coverage(cell.ch);
          shown[0] += (share * cell.fg.r + (1 - share) * cell.bg.r) / 4;
          shown[1] += (share * cell.fg.g + (1 - share) * cell.bg.g) / 4;
          shown[2] += (share * cell.fg.b + (1 - share) * cell.bg.b) / 4;
        }
      }
      int dots = 0;
      for (int y = by * picture.height / rect.rows; y < (by + 2) * picture.height / rect.rows; ++y) {
        for (int x = bx * picture.width / rect.cols; x < (bx + 2) * picture.width / rect.cols; ++x, ++dots) {
          for (int k = 0; k < 3; ++k) meant[k] += picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + k];
        }
      }
      for (double& channel : meant) channel /= dots;
      const Lab want = ToLab(meant);
      const Lab got = ToLab(shown);
      if (want.Chroma() < 15) continue;
      if (got.Chroma() < want.Chroma() / 3) ++errors.greyed;
      double degrees = std::abs(std::atan2(got.b, got.a) - std::atan2(want.b, want.a)) * 180 / M_PI;
      errors.degrees.push_back(degrees > 180 ? 360 - degrees : degrees);
    }
  }
  std::sort(errors.degrees.begin(), errors.degrees.end());
  return errors;
}

// In 256 colours SUNSET.PCX and BOUNCE.FLI keep their dark blues and purples: the hue of a block
// of cells is within 6 degrees of the picture's in the median and within 15 for 95 in 100, and
// at most one block in 100 turns grey (one of the ball's edge, half blue, half yellow-green, may).
// Matched in RGB instead, 282 of the sunset's 1042 blocks came out grey, the hues 19 degrees off
// for 5 in 100 (25 for the bounce's sky).
TEST_F(DemoPictures, SymbolsIn256ColoursKeepTheHues) {
  for (const char* name : {"sunset.png", "bounce.png"}) {
    SCOPED_TRACE(name);
    const platform::RgbImage picture = Load(name);
    ASSERT_EQ(picture.width, 320) << "the demo picture could not be made";
    GraphicsPainter graphics(GraphicsProtocol::Symbols, ColourDepth::Palette256);
    TermFrame frame;
    frame.Reset(120, 40);
    graphics.DrawSymbols(picture, {}, frame);
    const HueErrors errors = CompareHues(picture, frame, FitPicture(120, 40, {}, GraphicsProtocol::Symbols));
    ASSERT_GT(errors.degrees.size(), 500u) << "most of the picture has a colour";
    EXPECT_LE(errors.degrees[errors.degrees.size() / 2], 6.0);
    EXPECT_LE(errors.degrees[errors.degrees.size() * 95 / 100], 15.0);
    EXPECT_LE(errors.greyed * 100, static_cast<int>(errors.degrees.size())) << "grey blocks";
  }
}

// Sixel gives each colour in whole percent: a colour as the terminal is told it.
uint32_t InPercent(const uint8_t* rgb) {
  uint32_t packed = 0;
  for (int k = 0; k < 3; ++k) packed = packed << 8 | static_cast<uint32_t>((rgb[k] * 100 + 127) / 255);
  return packed;
}

std::set<uint32_t> ColoursInPercent(const std::vector<uint8_t>& rgb) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 <= rgb.size(); i += 3) colours.insert(InPercent(&rgb[i]));
  return colours;
}

// A sixel image of SUNSET.PCX, as libsixel's own decoder reads it, holds every colour of the
// picture and no other: scaled with smoothing before its palette was chosen, the sun kept 22 of
// the 44 shades down one of its columns.
TEST_F(DemoPictures, SixelImageHoldsEveryColourOfThePicture) {
  if (std::system("command -v sixel2png >/dev/null 2>&1") != 0) GTEST_SKIP() << "sixel2png (libsixel-bin) missing";
  const platform::RgbImage picture = Load("sunset.png");
  ASSERT_EQ(picture.width, 320) << "the demo picture could not be made";
  const std::set<uint32_t> colours = ColoursInPercent(picture.rgb);
  ASSERT_GT(colours.size(), 100u) << "a picture of many colours";
  for (const CellSize cell : {CellSize{8, 16}, CellSize{10, 20}, CellSize{7, 15}}) {
    SCOPED_TRACE(std::to_string(cell.width) + " x " + std::to_string(cell.height));
    GraphicsPainter painter(GraphicsProtocol::Sixel, ColourDepth::TrueColour);
    const std::string out = painter.PaintPixels(picture, 100, 31, cell);
    const size_t begin = out.find("\x1bP");
    ASSERT_NE(begin, std::string::npos);
    const std::string six = (dir_->path() / "sunset.six").string();
    const std::string png = (dir_->path() / "sunset-sixel.png").string();
    std::ofstream(six, std::ios::binary) << out.substr(begin);
    ASSERT_EQ(std::system(("sixel2png -i '" + six + "' -o '" + png + "' 2>/dev/null").c_str()), 0);
    const testing_support::Picture decoded = testing_support::ReadPng(png);
    ASSERT_FALSE(decoded.Empty()) << "libpng reads what the decoder wrote";
    EXPECT_EQ(ColoursInPercent(decoded.rgb), colours);
  }
}

}  // namespace
}  // namespace host
