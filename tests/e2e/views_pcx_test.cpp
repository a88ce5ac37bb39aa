// Pictures through the whole program: chosen in the list, shown until a key, the list back.
// Every shot is compared pixel by pixel with the reference decoder's picture placed where the
// rules put it, in the colours the palette rules and the display give.
#include <gtest/gtest.h>

#include "e2e/views_pcx_files.h"
#include "support/machine_fixture.h"

namespace views {
namespace {

using platform::DisplayClass;

TEST(ViewsPcx, EveryLayoutAtEverySizeIsPlacedAndColouredByTheRules) {
  const DisplayClass vga = DisplayClass::Vga;
  const LayoutCase cases[] = {
      // One plane of 8 bits: mode 13h, colours from the trailer.
      {"256 colours, the screen's size", "FULL.PCX", Values(320, 200, 1, 8, 1), With256(1), vga, 0x13},
      {"256 colours, narrower and shorter", "SMALL.PCX", Values(201, 99, 1, 8, 2), With256(2), vga, 0x13},
      {"256 colours, wider and taller", "BIG.PCX", Values(401, 260, 1, 8, 3), CrossingRuns(With256(3)), vga, 0x13},
      {"256 colours, window at (7, 20)", "OFFSET.PCX", Values(100, 60, 1, 8, 4), With256(4, 7, 20), vga, 0x13},
      {"256 colours, window at (0, 100) runs off the bottom", "LOW.PCX", Values(120, 80, 1, 8, 5), With256(5, 0, 100), vga, 0x13},
      // Four planes of one bit: the mode from the name's number or from the height.
      {"16 colours, 640 x 200", "P640.PCX", Values(640, 200, 4, 1, 6), With16(6), vga, 0x0E},
      {"16 colours, 640 x 201", "P201.PCX", Values(640, 201, 4, 1, 7), With16(7), vga, 0x10},
      {"16 colours, 640 x 351", "P351.PCX", Values(640, 351, 4, 1, 8), With16(8), vga, 0x12},
      {"16 colours, 630 wide: the last byte cut", "P630.PCX", Values(630, 120, 4, 1, 9), With16(9), vga, 0x0E},
      {"16 colours, 203 x 77, odd", "ODD.PCX", Values(203, 77, 4, 1, 10), CrossingRuns(With16(10)), vga, 0x0E},
      {"16 colours, 800 x 500", "WIDE.PCX", Values(800, 500, 4, 1, 11), With16(11), vga, 0x12},
      {"16 colours named 13, taller than 200", "TALL.P13", Values(320, 240, 4, 1, 12), With16(12), vga, 0x0D},
      {"16 colours named 16, 200 lines centred", "MID.P16", Values(640, 200, 4, 1, 13), With16(13), vga, 0x10},
      {"16 colours named 18, window at (3, 40)", "HIGH.P18", Values(300, 100, 4, 1, 14), With16(14, 3, 40), vga, 0x12},
      {"16 colours named 14, 100 x 30", "WEE.P14", Values(100, 30, 4, 1, 15), With16(15), vga, 0x0E},
      {"16 colours, the built-in palette", "OWN_.PCX", Values(640, 200, 4, 1, 16), With16(16), vga, 0x0E},
      // One plane of one bit: mode 06h, black and white.
      {"2 colours, 640 x 200", "MONO.PCX", Values(640, 200, 1, 1, 17), {}, vga, 0x06},
      {"2 colours, 581 x 150", "MONO581.PCX", Values(581, 150, 1, 1, 18), {}, vga, 0x06},
      {"2 colours, 700 x 220", "MONO700.PCX", Values(700, 220, 1, 1, 19), CrossingRuns({}), vga, 0x06},
      // One plane of two bits: mode 04h, the CGA palette from header bytes 16 and 19 or the name.
      {"4 colours, byte 19 = 60h, background 3", "CGA1.PCX", Values(320, 200, 1, 2, 20), CgaHeader(0x3F, 0x60), vga, 0x04},
      {"4 colours, byte 19 = 40h, 318 wide", "CGA0.PCX", Values(318, 170, 1, 2, 21), CgaHeader(0x90, 0x40), vga, 0x04},
      {"4 colours, byte 19 = 80h, 322 wide", "CGA2.PCX", Values(322, 210, 1, 2, 22), CgaHeader(0x10, 0x80), vga, 0x04},
      {"4 colours named 43", "SEL.P43", Values(123, 45, 1, 2, 23), CgaHeader(0x20, 0x40), vga, 0x04, 43},
      {"4 colours named 41 with the built-in palette", "SEL_.P41", Values(320, 200, 1, 2, 24), CgaHeader(0, 0), vga, 0x04, 41},
  };
  for (const LayoutCase& c : cases) CheckLayout(c);
}

// A file whose lines carry set bits in their padding past the window's width, as some writers
// leave them.
std::vector<uint8_t> WithSetPadding(const pcx_writer::Picture& picture, const pcx_writer::Options& options) {
  const auto header = pcx_writer::ComposeHeader(picture, options);
  const uint16_t bytes_per_line = pcx_writer::DefaultBytesPerLine(picture);
  auto lines = pcx_writer::PackLines(picture, bytes_per_line);
  const int used_bits = picture.width * picture.bits_per_pixel;
  for (size_t row = 0; row < lines.size() / bytes_per_line; ++row) {
    for (int bit = used_bits; bit < bytes_per_line * 8; ++bit) {
      lines[row * bytes_per_line + static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  }
  std::vector<uint8_t> file(header.begin(), header.end());
  const auto coded = pcx_writer::EncodeRuns(lines);
  file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

// Where a line fills the row's last byte only in part, the 16-colour writer keeps the pixels
// past the picture's edge as the file has them; a narrower line, and the CGA writers up to the
// row's width, clear them.
TEST(ViewsPcx, PaddingPastThePicturesEdge) {
  CheckShown("16 colours, 636 wide", "PAD636.PCX", WithSetPadding(Values(636, 200, 4, 1, 1), With16(1)), DisplayClass::Vga, 0x0E);
  CheckShown("16 colours, 629 wide", "PAD629.PCX", WithSetPadding(Values(629, 200, 4, 1, 2), With16(2)), DisplayClass::Vga, 0x0E);
  CheckShown("2 colours, 636 wide", "PADMONO.PCX", WithSetPadding(Values(636, 200, 1, 1, 3), {}), DisplayClass::Vga, 0x06);
  CheckShown("4 colours, 317 wide", "PADCGA.PCX", WithSetPadding(Values(317, 200, 1, 2, 4), CgaHeader(0, 0x20)), DisplayClass::Vga, 0x04);
}

TEST(ViewsPcx, OtherDisplaysShowThePicturesTheyCan) {
  const LayoutCase cases[] = {
      {"EGA, 16 colours at 350 lines", "E350.PCX", Values(640, 300, 4, 1, 1), With16(1), DisplayClass::Ega, 0x10},
      {"EGA, 16 colours at 200 lines", "E200.PCX", Values(640, 200, 4, 1, 2), With16(2), DisplayClass::Ega, 0x0E},
      {"EGA, 16 colours named 13", "E13.P13", Values(300, 180, 4, 1, 3), With16(3), DisplayClass::Ega, 0x0D},
      {"EGA, the built-in palette at 350 lines", "EOWN_.P16", Values(640, 350, 4, 1, 4), With16(4), DisplayClass::Ega, 0x10},
      {"EGA, 4 colours", "ECGA.PCX", Values(320, 200, 1, 2, 5), CgaHeader(0x5F, 0x20), DisplayClass::Ega, 0x04},
      {"EGA, 2 colours", "EMONO.PCX", Values(640, 200, 1, 1, 6), {}, DisplayClass::Ega, 0x06},
      {"EGA, 2 colours, the built-in palette", "EMON_.PCX", Values(640, 200, 1, 1, 6), {}, DisplayClass::Ega, 0x06},
      {"EGA, 4 colours, the built-in palette", "ECGA_.PCX", Values(320, 200, 1, 2, 5), CgaHeader(0x5F, 0x20), DisplayClass::Ega, 0x04},
      {"VGA, 2 colours, the built-in palette", "VMON_.PCX", Values(640, 200, 1, 1, 6), {}, DisplayClass::Vga, 0x06},
      {"VGA, 256 colours, the built-in palette", "V256_.PCX", Values(320, 200, 1, 8, 6), With256(6), DisplayClass::Vga, 0x13},
      {"CGA, 4 colours", "CCGA.PCX", Values(320, 200, 1, 2, 7), CgaHeader(0x4F, 0x00), DisplayClass::Cga, 0x04},
      {"CGA, 4 colours, the built-in palette", "COWN_.PCX", Values(320, 200, 1, 2, 8), CgaHeader(0x4F, 0x40), DisplayClass::Cga, 0x04},
      {"CGA, 2 colours", "CMONO.PCX", Values(640, 200, 1, 1, 9), {}, DisplayClass::Cga, 0x06},
      {"MCGA, 256 colours", "M256.PCX", Values(320, 200, 1, 8, 10), With256(10), DisplayClass::Mcga, 0x13},
      {"MCGA, 4 colours", "M4.PCX", Values(320, 200, 1, 2, 11), CgaHeader(0x1F, 0x60), DisplayClass::Mcga, 0x04},
      {"PGA, 256 colours", "G256.PCX", Values(300, 190, 1, 8, 12), With256(12), DisplayClass::Pga, 0x13},
  };
  for (const LayoutCase& c : cases) CheckLayout(c);
}

// Pictures made by other programs, in the layouts the viewer shows, at the sizes they came in.
TEST(ViewsPcx, PicturesOfOtherProgramsAreShownAsTheirFormatSays) {
  RETROVIEW_NEED_CORPUS();
  struct Case {
    const char* file;
    DisplayClass display;
    uint8_t mode;
  };
  const Case cases[] = {
      {"ALLEGRO.PCX", DisplayClass::Vga, 0x13},  {"MYSHA.PCX", DisplayClass::Vga, 0x13},
      {"DEMOMAP.PCX", DisplayClass::Vga, 0x13},  {"SETUP.PCX", DisplayClass::Vga, 0x13},
      {"PLANET.PCX", DisplayClass::Vga, 0x13},   {"ODDSTRID.PCX", DisplayClass::Vga, 0x13},
      {"CCBUG.PCX", DisplayClass::Vga, 0x13},    {"GMARBLES.PCX", DisplayClass::Mcga, 0x13},
      {"CGABW.PCX", DisplayClass::Vga, 0x06},    {"MICHELLE.PCX", DisplayClass::Vga, 0x06},
      {"PIL184.PCX", DisplayClass::Ega, 0x06},   {"MONO.PCX", DisplayClass::Cga, 0x06},
      {"CGAFSD.PCX", DisplayClass::Vga, 0x04},   {"CGATST1.PCX", DisplayClass::Cga, 0x04},
      {"CGARGBI.PCX", DisplayClass::Ega, 0x04},  {"EGA16.PCX", DisplayClass::Vga, 0x0E},
      {"ROSE.PCX", DisplayClass::Ega, 0x0E},     {"TINY.PCX", DisplayClass::Vga, 0x0E},
      {"RGB4V2.PCX", DisplayClass::Pga, 0x0E},
  };
  for (const Case& c : cases) {
    const auto bytes = testing_support::ReadFileBytes(testing_support::CorpusDir() / "pcx" / c.file);
    CheckShown(std::string(c.file) + " on " + std::string(platform::DisplayClassName(c.display)), c.file, bytes,
               c.display, c.mode);
  }
}

}  // namespace
}  // namespace views
