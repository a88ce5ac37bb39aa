#include "host/terminal/terminal_graphics.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/noise_picture.h"
#include "support/png_read.h"

namespace host {
namespace {

// Four quarters of plain colours: what any scaling keeps away from the edges between them.
const Rgb kQuarters[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};

platform::RgbImage Quarters(int width, int height) {
  platform::RgbImage picture;
  picture.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = kQuarters[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return picture;
}

TEST(TerminalGraphics, PictureIsFourByThreeFromTheCellSizeAndCentred) {
  struct Case {
    int cols, rows;
    CellSize cell;
    GraphicsProtocol protocol;
    CellRect rect;
  };
  const Case cases[] = {
      {80, 25, {}, GraphicsProtocol::Symbols, {7, 0, 66, 25}},           // 1:2 cell: 66 x 25 cells
      {80, 25, {8, 15}, GraphicsProtocol::Symbols, {8, 0, 63, 25}},      // 375 px high, 500 across
      {80, 24, {10, 20}, GraphicsProtocol::Symbols, {8, 0, 64, 24}},     // 640 x 480 exactly
      {80, 24, {10, 20}, GraphicsProtocol::Sixel, {9, 0, 61, 23}},       // never the bottom row
      {128, 48, {10, 20}, GraphicsProtocol::Kitty, {0, 0, 128, 48}},     // 1280 x 960
      {200, 48, {10, 20}, GraphicsProtocol::Kitty, {36, 0, 128, 48}},
      {40, 100, {}, GraphicsProtocol::Symbols, {0, 42, 40, 15}},         // tall: full width
      {0, 0, {}, GraphicsProtocol::Symbols, {0, 0, 0, 0}},
      {1, 1, {}, GraphicsProtocol::Sixel, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CellRect r = FitPicture(c.cols, c.rows, c.cell, c.protocol);
    EXPECT_EQ(r, c.rect) << c.cols << "x" << c.rows << " cell " << c.cell.width << "x" << c.cell.height << ": " << r.col
                         << "," << r.row << " " << r.cols << "x" << r.rows;
  }
}

// However many cells a terminal has, an image has at most 4096 dots each way, of the area's
// shape and in its middle.
TEST(TerminalGraphics, ImagesStayWithinTheBudgetOfDots) {
  struct Case {
    CellRect area;
    CellSize dots;
    CellRect rect;
  };
  const Case cases[] = {
      {{9, 0, 61, 23}, {10, 20}, {9, 0, 61, 23}},            // 610 x 460: as it is
      {{0, 0, 512, 256}, {8, 16}, {0, 0, 512, 256}},         // 4096 x 4096 exactly
      {{0, 0, 1000, 375}, {8, 16}, {244, 91, 512, 192}},     // 8000 x 6000
      {{10, 5, 100, 50}, {64, 128}, {28, 14, 64, 32}},       // 6400 x 6400
  };
  for (const Case& c : cases) {
    const CellRect r = WithinDotBudget(c.area, c.dots);
    EXPECT_EQ(r, c.rect) << c.area.cols << "x" << c.area.rows << ": " << r.col << "," << r.row << " " << r.cols << "x"
                         << r.rows;
  }
  GraphicsPainter painter(GraphicsProtocol::Sixel, ColourDepth::TrueColour);
  const std::string out = painter.PaintPixels(Quarters(320, 200), 1000, 400, {8, 16});
  const size_t raster = out.find('"');
  ASSERT_NE(raster, std::string::npos);
  int aspect_num = 0, aspect_den = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + raster, "\"%d;%d;%d;%d", &aspect_num, &aspect_den, &width, &height), 4);
  EXPECT_LE(width, kMostImageDots);
  EXPECT_LE(height, kMostImageDots);
  EXPECT_GT(width, kMostImageDots - 8);
  // Symbols too: at most 512 cells each way.
  GraphicsPainter symbols(GraphicsProtocol::Symbols, ColourDepth::TrueColour);
  TermFrame frame;
  frame.Reset(3000, 1000);
  symbols.DrawSymbols(Quarters(320, 200), {}, frame);
  int drawn_cols = 0;
  const TermCell blank{U' ', {}, {}, false};
  for (int col = 0; col < frame.cols; ++col) drawn_cols += !(frame.At(col, frame.rows / 2) == blank);
  EXPECT_GT(drawn_cols, 400);
  EXPECT_LE(drawn_cols, 512);
}

TermFrame SymbolFrame(ColourDepth depth, int cols, int rows) {
  GraphicsPainter painter(GraphicsProtocol::Symbols, depth);
  TermFrame frame;
  frame.Reset(cols, rows);
  painter.DrawSymbols(Quarters(320, 200), {}, frame);
  return frame;
}

TEST(TerminalGraphics, SymbolsCarryThePictureInsideItsAreaAndBlackAround) {
  const TermFrame frame = SymbolFrame(ColourDepth::TrueColour, 100, 30);
  const CellRect rect = FitPicture(100, 30, {}, GraphicsProtocol::Symbols);
  // The middle of each quarter is one plain colour: a cell with that colour on both sides, or a
  // full or empty block.
  const int cx[2] = {rect.col + rect.cols / 4, rect.col + rect.cols * 3 / 4};
  const int cy[2] = {rect.row + rect.rows / 4, rect.row + rect.rows * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    const TermCell& cell = frame.At(cx[q % 2], cy[q / 2]);
    const Rgb shown = cell.ch == U' ' ? cell.bg : cell.fg;
    EXPECT_EQ(shown, kQuarters[q]) << "quarter " << q;
  }
  const TermCell& outside = frame.At(0, 15);
  EXPECT_EQ(outside.ch, U' ');
  EXPECT_EQ(outside.bg, (Rgb{}));
}

// A picture whose dots are fewer than its size says is drawn as nothing, never read past its end.
TEST(TerminalGraphics, PictureShortOfItsDotsDrawsNothing) {
  platform::RgbImage picture = Quarters(320, 200);
  picture.rgb.pop_back();
  GraphicsPainter symbols(GraphicsProtocol::Symbols, ColourDepth::TrueColour);
  TermFrame frame;
  frame.Reset(80, 25);
  symbols.DrawSymbols(picture, {}, frame);
  for (const TermCell& cell : frame.cells) EXPECT_EQ(cell, (TermCell{U' ', {}, {}, false}));
  for (const GraphicsProtocol protocol : {GraphicsProtocol::Kitty, GraphicsProtocol::Iterm, GraphicsProtocol::Sixel}) {
    GraphicsPainter pixels(protocol, ColourDepth::TrueColour);
    EXPECT_EQ(pixels.PaintPixels(picture, 80, 25, {10, 20}), "") << static_cast<int>(protocol);
  }
}

// SUNSET.PCX's sky: a dark blue that a match in RGB turned into a grey band.
TEST(TerminalGraphics, SymbolsIn256ColoursKeepADarkBlueBlue) {
  platform::RgbImage picture;
  picture.Resize(320, 200);
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    picture.rgb[i] = 0x20;
    picture.rgb[i + 1] = 0x10;
    picture.rgb[i + 2] = 0x48;
  }
  GraphicsPainter graphics(GraphicsProtocol::Symbols, ColourDepth::Palette256);
  TermFrame frame;
  frame.Reset(80, 25);
  graphics.DrawSymbols(picture, {}, frame);
  TerminalPainter painter;
  const std::string out = painter.Paint(frame, ColourDepth::Palette256);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  const int index = NearestPaletteIndex(frame.At(40, 12).bg);
  ASSERT_GE(index, 16);
  ASSERT_LT(index, 232) << "not a grey";
  EXPECT_NE(out.find("48;5;" + std::to_string(index) + "m"), std::string::npos);
  const int cube = index - 16;
  EXPECT_GT(cube % 6, cube / 6 % 6) << "bluer than green";
}

// In 256, 16 and 8 colours chafa chooses each cell's colours from the terminal's palette itself
// (and dithers): every colour in the frame is a palette entry, in 256 colours never one of the 16
// that follow the terminal's theme, in 8 colours one of the first eight, which the painter writes
// with the codes of eight colours.
TEST(TerminalGraphics, SymbolsInPalettesAreEntriesOfThePalette) {
  for (const ColourDepth depth : {ColourDepth::Palette256, ColourDepth::Palette16, ColourDepth::Palette8}) {
    SCOPED_TRACE(static_cast<int>(depth));
    const TermFrame frame = SymbolFrame(depth, 100, 30);
    int wrong = 0;
    for (const TermCell& cell : frame.cells) {
      for (const Rgb colour : {cell.fg, cell.bg}) {
        const uint8_t index = depth == ColourDepth::Palette256 ? NearestPaletteIndex(colour) : NearestAnsiIndex(colour);
        wrong += PaletteIndexColour(index) != colour || (depth == ColourDepth::Palette8 && index >= 8);
      }
    }
    EXPECT_EQ(wrong, 0);
    if (depth != ColourDepth::Palette8) continue;
    // Every colour code of the pens (\x1b[...m) is one of 30-37 or 40-47.
    const std::string out = TerminalPainter().Paint(frame, depth);
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
      const size_t end = out.find_first_of("mH", at);
      if (end == std::string::npos || out[end] != 'm') continue;
      std::stringstream codes(out.substr(at + 2, end - at - 2));
      for (std::string code; std::getline(codes, code, ';');) {
        const int value = std::atoi(code.c_str());
        EXPECT_TRUE(value < 30 || (value >= 30 && value <= 37) || (value >= 40 && value <= 47)) << value;
      }
    }
  }
}

// The payload of chafa's kitty output: raw RGBA, in chunks.
void AppendBase64(const std::string& base64, std::vector<uint8_t>& bytes) {
  uint32_t bits = 0;
  int count = 0;
  for (char ch : base64) {
    int v = -1;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    if (v < 0) break;  // padding ends the chunk
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
}

// Each chunk is base64 of its own.
std::vector<uint8_t> KittyPixels(const std::string& out, int& width, int& height) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  width = height = 0;
  while ((at = out.find("\x1b_G", at)) != std::string::npos) {
    const size_t semi = out.find(';', at);
    const size_t end = out.find("\x1b\\", at);
    const std::string keys = out.substr(at + 3, std::min(semi, end) - at - 3);
    if (keys.find("s=") != std::string::npos) {
      width = std::atoi(keys.c_str() + keys.find("s=") + 2);
      height = std::atoi(keys.c_str() + keys.find("v=") + 2);
    }
    if (semi < end) AppendBase64(out.substr(semi + 1, end - semi - 1), bytes);
    at = end + 2;
  }
  return bytes;
}

// A picture no scaling could keep: every pixel its own colour.
TEST(TerminalGraphics, KittyImageIsThePictureItselfStretchedOverTheArea) {
  GraphicsPainter painter(GraphicsProtocol::Kitty, ColourDepth::TrueColour);
  const platform::RgbImage picture = Noise(320, 200);
  const std::string out = painter.PaintPixels(picture, 100, 30, {8, 16});
  const CellRect rect = FitPicture(100, 30, {8, 16}, GraphicsProtocol::Kitty);
  EXPECT_EQ(out.rfind(kKittyDeleteImages, 0), 0u) << "the image before it goes first";
  EXPECT_NE(out.find("\x1b[" + std::to_string(rect.row + 1) + ";" + std::to_string(rect.col + 1) + "H"),
            std::string::npos);
  EXPECT_NE(out.find(",c=" + std::to_string(rect.cols) + ",r=" + std::to_string(rect.rows)), std::string::npos);
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> rgba = KittyPixels(out, width, height);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 200);
  ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
  int wrong = 0;
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    wrong += rgba[i * 4] != picture.rgb[i * 3] || rgba[i * 4 + 1] != picture.rgb[i * 3 + 1] ||
             rgba[i * 4 + 2] != picture.rgb[i * 3 + 2];
  }
  EXPECT_EQ(wrong, 0) << "pixel for pixel";
}

// The iTerm2 image is a TIFF file, read here by libtiff: the picture itself, pixel for pixel,
// which the terminal stretches over the area it is told.
TEST(TerminalGraphics, ItermImageIsThePictureItselfStretchedOverTheArea) {
  GraphicsPainter painter(GraphicsProtocol::Iterm, ColourDepth::TrueColour);
  const platform::RgbImage picture = Noise(320, 200);
  const std::string out = painter.PaintPixels(picture, 100, 30, {8, 16});
  const CellRect rect = FitPicture(100, 30, {8, 16}, GraphicsProtocol::Iterm);
  EXPECT_NE(out.find("\x1b[" + std::to_string(rect.row + 1) + ";" + std::to_string(rect.col + 1) + "H"),
            std::string::npos);
  const std::string header = "\x1b]1337;File=inline=1;width=" + std::to_string(rect.cols) +
                             ";height=" + std::to_string(rect.rows) + ";preserveAspectRatio=0";
  const size_t at = out.find(header);
  ASSERT_NE(at, std::string::npos) << out.substr(0, 80);
  const size_t colon = out.find(':', at);
  const size_t end = out.find_first_of("\a\x1b", colon);
  ASSERT_NE(end, std::string::npos) << "the sequence is ended";
  std::vector<uint8_t> tiff;
  AppendBase64(out.substr(colon + 1, end - colon - 1), tiff);
  const std::string path = testing::TempDir() + "/termgfx.tiff";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), static_cast<std::streamsize>(tiff.size()));
  TIFFSetWarningHandler(nullptr);
  TIFF* file = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(file, nullptr) << "libtiff reads the image";
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height);
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 200u);
  std::vector<uint32_t> abgr(static_cast<size_t>(width) * height);
  ASSERT_EQ(TIFFReadRGBAImageOriented(file, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0), 1);
  TIFFClose(file);
  int wrong = 0;
  for (size_t i = 0; i < abgr.size(); ++i) {
    wrong += TIFFGetR(abgr[i]) != picture.rgb[i * 3] || TIFFGetG(abgr[i]) != picture.rgb[i * 3 + 1] ||
             TIFFGetB(abgr[i]) != picture.rgb[i * 3 + 2] || TIFFGetA(abgr[i]) != 255;
  }
  EXPECT_EQ(wrong, 0) << "pixel for pixel";
}

// The sixel stream as libsixel's own decoder reads it, when it is installed.
TEST(TerminalGraphics, SixelStreamDecodesToThePicture) {
  if (std::system("command -v sixel2png >/dev/null 2>&1") != 0) GTEST_SKIP() << "sixel2png (libsixel-bin) missing";
  GraphicsPainter painter(GraphicsProtocol::Sixel, ColourDepth::TrueColour);
  const std::string out = painter.PaintPixels(Quarters(320, 200), 100, 31, {8, 16});
  const size_t begin = out.find("\x1bP");
  ASSERT_NE(begin, std::string::npos);
  const std::string dir = testing::TempDir();
  const std::string six = dir + "/termgfx.six";
  std::ofstream(six, std::ios::binary) << out.substr(begin);
  // The decoder takes the stream whole and gives an image of the area's size in pixels.
  const std::string png_path = dir + "/termgfx.png";
  ASSERT_EQ(std::system(("sixel2png -i " + six + " -o " + png_path + " 2>/dev/null").c_str()), 0);
  const testing_support::Picture image = testing_support::ReadPng(png_path);
  ASSERT_FALSE(image.Empty()) << "libpng reads what the decoder wrote";
  const std::vector<uint8_t>& rgb = image.rgb;
  const CellRect rect = FitPicture(100, 31, {8, 16}, GraphicsProtocol::Sixel);
  const int width = image.width;
  const int height = image.height;
  EXPECT_EQ(width, rect.cols * 8);
  EXPECT_EQ(height, rect.rows * 16);
  // Sixel's palette is chafa's choice for the picture: each quarter within 8 of its colour on
  // every channel, away from the edges between them.
  for (int q = 0; q < 4; ++q) {
    for (int fy : {1, 3}) {
      for (int fx : {1, 3}) {
        const int x = ((q % 2) * 2 * width + fx * width / 2) / 4;
        const int y = ((q / 2) * 2 * height + fy * height / 2) / 4;
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        EXPECT_NEAR(p[0], kQuarters[q].r, 8) << "quarter " << q;
        EXPECT_NEAR(p[1], kQuarters[q].g, 8) << "quarter " << q;
        EXPECT_NEAR(p[2], kQuarters[q].b, 8) << "quarter " << q;
      }
    }
  }
}

// A picture every dot of its own colour, scaled to a size of no whole factor whose height is
// no multiple of a band: libsixel's decoder reads it as the picture, dot for dot, in the
// percent steps sixel gives colours in.
TEST(TerminalGraphics, SixelImageIsThePictureDotForDot) {
  if (std::system("command -v sixel2png >/dev/null 2>&1") != 0) GTEST_SKIP() << "sixel2png (libsixel-bin) missing";
  platform::RgbImage picture;
  picture.Resize(7, 5);
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = static_cast<uint8_t>(i * 37 % 256);
  const int width = 23;
  const int height = 13;
  SixelEncoder encoder;
  const std::string out = encoder.Encode(picture, width, height);
  ASSERT_EQ(out.rfind("\x1bP", 0), 0u);
  const std::string dir = testing::TempDir();
  const std::string six = dir + "/termdots.six";
  const std::string png_path = dir + "/termdots.png";
  std::ofstream(six, std::ios::binary) << out;
  ASSERT_EQ(std::system(("sixel2png -i " + six + " -o " + png_path + " 2>/dev/null").c_str()), 0);
  const testing_support::Picture image = testing_support::ReadPng(png_path);
  ASSERT_FALSE(image.Empty()) << "libpng reads what the decoder wrote";
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const std::vector<uint8_t>& rgb = image.rgb;
  const auto percent = [](int v) { return (v * 100 + 127) / 255; };
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* want = &picture.rgb[(static_cast<size_t>(y * 5 / height) * 7 + x * 7 / width) * 3];
      const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      for (int k = 0; k < 3; ++k) wrong += percent(want[k]) != percent(got[k]);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TerminalGraphics, APictureOfMoreColoursThanRegistersIsLeftToChafa) {
  platform::RgbImage picture;
  picture.Resize(20, 15);
  for (size_t dot = 0; dot < 300; ++dot) {
    picture.rgb[dot * 3] = static_cast<uint8_t>(dot);
    picture.rgb[dot * 3 + 1] = static_cast<uint8_t>(dot >> 8);
  }
  SixelEncoder encoder;
  EXPECT_EQ(encoder.Encode(picture, 40, 30), "") << "300 colours";
  GraphicsPainter painter(GraphicsProtocol::Sixel, ColourDepth::TrueColour);
  EXPECT_NE(painter.PaintPixels(picture, 80, 25, {8, 16}).find("\x1bP"), std::string::npos);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The cells chafa's header names are the area's, for an image of the picture's own size: what it
// printed for the pictures of every mode, on the chafa this build links.
TEST(TerminalGraphics, ChafasHeaderNamesTheAreasCellsForEveryPictureSize) {
  struct Size {
    int width, height;
  };
  for (const GraphicsProtocol protocol : {GraphicsProtocol::Kitty, GraphicsProtocol::Iterm}) {
    for (const Size size : {Size{320, 200}, Size{640, 350}, Size{640, 480}, Size{720, 400}, Size{3, 1}}) {
      SCOPED_TRACE(testing::Message() << (protocol == GraphicsProtocol::Kitty ? "kitty " : "iterm ") << size.width
                                      << " x " << size.height);
      GraphicsPainter painter(protocol, ColourDepth::TrueColour);
      const std::string out = painter.PaintPixels(Quarters(size.width, size.height), 120, 40, {8, 16});
      const CellRect rect = FitPicture(120, 40, {8, 16}, protocol);
      const std::string cells = protocol == GraphicsProtocol::Kitty
                                    ? ",c=" + std::to_string(rect.cols) + ",r=" + std::to_string(rect.rows)
                                    : ";width=" + std::to_string(rect.cols) + ";height=" + std::to_string(rect.rows);
      EXPECT_NE(out.find(cells), std::string::npos) << out.substr(0, 100);
      if (protocol != GraphicsProtocol::Kitty) continue;
      int width = 0;
      int height = 0;
      KittyPixels(out, width, height);
      EXPECT_EQ(width, size.width) << "the picture at its own size";
      EXPECT_EQ(height, size.height);
    }
  }
}

// Only a header that names the printed cells under their keys is changed; any other is left.
TEST(TerminalGraphics, OnlyTheCellKeysOfAHeaderAsChafaWritesItAreSet) {
  const CellRect rect{0, 0, 80, 25};
  struct Case {
    GraphicsProtocol protocol;
    const char* image;
    const char* set;  // nullptr: refused, left as it was
  };
  const Case cases[] = {
      {GraphicsProtocol::Kitty, "\x1b_Ga=T,f=32,s=320,v=200,c=320,r=200,m=1;AAAA\x1b\\",
       "\x1b_Ga=T,f=32,s=320,v=200,c=80,r=25,m=1;AAAA\x1b\\"},
      {GraphicsProtocol::Kitty, "\x1b_Ga=T,s=320,v=200,c=320,r=200\x1b\\", "\x1b_Ga=T,s=320,v=200,c=80,r=25\x1b\\"},
      {GraphicsProtocol::Iterm, "\x1b]1337;File=inline=1;width=320;height=200;preserveAspectRatio=0:AAAA\a",
       "\x1b]1337;File=inline=1;width=80;height=25;preserveAspectRatio=0:AAAA\a"},
      {GraphicsProtocol::Kitty, "\x1b_Ga=T,s=320,v=200,c=40,r=200;AAAA\x1b\\", nullptr},  // not the printed cells
      {GraphicsProtocol::Kitty, "\x1b_Ga=T,s=320,v=200,rc=320,r=200;AAAA\x1b\\", nullptr},  // a key that only ends in c
      {GraphicsProtocol::Iterm, "\x1b]1337;File=inline=1;width=320:AAAA\a", nullptr},        // no height
      {GraphicsProtocol::Iterm, "\x1b_Ga=T,c=320,r=200;AAAA\x1b\\", nullptr},               // another protocol's
      {GraphicsProtocol::Kitty, "\x1b_Ga=T,c=320,r=200", nullptr},                          // never ended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + 1);
    std::string image = c.image;
    EXPECT_EQ(SetImageCells(image, c.protocol, 320, 200, rect), c.set != nullptr);
    EXPECT_EQ(image, c.set != nullptr ? c.set : c.image);
  }
}

}  // namespace
}  // namespace host
