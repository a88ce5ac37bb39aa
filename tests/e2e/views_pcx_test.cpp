// Pictures through the whole program: chosen in the list, shown until a key, the list back.
// Every shot is compared pixel by pixel with the reference decoder's picture placed where the
// rules put it, in the colours the palette rules and the display give.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/views_harness.h"
#include "e2e/views_reference.h"
#include "support/machine_fixture.h"
#include "tools/pcx_writer.h"

namespace views {
namespace {

using platform::DisplayClass;
using Rgb = pcx_writer::Rgb;

// ---- pictures and files ----

// Values of every kind a layout holds, in stretches (runs for the coder) and noise.
pcx_writer::Picture Values(int width, int height, uint8_t planes, uint8_t bits, unsigned seed) {
  pcx_writer::Picture picture(width, height, planes, bits);
  const int levels = 1 << (planes * bits);
  uint32_t state = seed * 2654435761u + 7;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int value = (x / 9 + y / 5) % 3 == 0 ? static_cast<int>(state >> 20) : (x / 16 + y / 7 + static_cast<int>(seed));
      picture.At(x, y) = static_cast<uint8_t>(value % levels);
    }
  }
  return picture;
}

std::array<Rgb, 16> Palette16(unsigned seed) {
  std::array<Rgb, 16> palette{};
  for (size_t i = 0; i < 16; ++i) {
    palette[i] = {static_cast<uint8_t>((i * 53 + seed * 17) & 0xFF), static_cast<uint8_t>((i * 101 + seed) & 0xFF),
                  static_cast<uint8_t>((255 - i * 16) & 0xFF)};
  }
  return palette;
}

std::array<Rgb, 256> Palette256(unsigned seed) {
  std::array<Rgb, 256> palette{};
  for (size_t i = 0; i < 256; ++i) {
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>((i * 7 + seed) & 0xFF), static_cast<uint8_t>((255 - i) ^ seed)};
  }
  return palette;
}

// ---- what the display must show ----

constexpr uint32_t Rgb8(const Rgb& c) { return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]; }

// An 8-bit palette component through the 6-bit DAC.
uint32_t ThroughDac(const Rgb& c) {
  return uint32_t{Widen6(c[0] >> 2)} << 16 | uint32_t{Widen6(c[1] >> 2)} << 8 | Widen6(c[2] >> 2);
}

// The top two bits of each component in the EGA's rgbRGB order.
uint8_t EgaRegister(const Rgb& c) {
  const int r = c[0] >> 6, g = c[1] >> 6, b = c[2] >> 6;
  return static_cast<uint8_t>((b >> 1) | (g >> 1) << 1 | (r >> 1) << 2 | (b & 1) << 3 | (g & 1) << 4 | (r & 1) << 5);
}

const std::array<Rgb, 16> kBuiltInPalette = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                              {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                              {0x55, 0x55, 0x55}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
                                              {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}}};

bool IsVgaClass(DisplayClass d) { return d == DisplayClass::Vga || d == DisplayClass::Mcga || d == DisplayClass::Pga; }

// Mode 04h: the selection (only its low bit counts to the BIOS) picks green, red, brown or
// cyan, magenta, light grey; the background call that follows clears the intensity.
ColourTable CgaFourColours(int selection, int background) {
  const bool cyan_set = (selection & 1) != 0;
  return {CgaColour(background), CgaColour(cyan_set ? 3 : 2), CgaColour(cyan_set ? 5 : 4), CgaColour(cyan_set ? 7 : 6)};
}

struct Expectation {
  uint8_t mode;
  ColourTable colours;
};

// The palette rules of the picture path, for a picture shown in `mode` on `display`.
ColourTable ExpectedColours(const PcxPicture& picture, uint8_t mode, DisplayClass display, bool built_in, int cga_number) {
  const bool planar = mode == 0x0D || mode == 0x0E || mode == 0x10 || mode == 0x12;
  const auto& palette16 = built_in ? kBuiltInPalette : picture.palette16;
  ColourTable colours;
  if (mode == 0x13) {
    // The 256 entries of the trailer; with the built-in palette only the first 16 change.
    for (size_t i = 0; i < 256; ++i) colours.push_back(ThroughDac(i < 16 && built_in ? kBuiltInPalette[i] : picture.trailer[i]));
    return colours;
  }
  if (planar) {
    for (const Rgb& c : palette16) {
      if (IsVgaClass(display)) {
        colours.push_back(ThroughDac(c));
      } else {
        // The EGA's 350-line display shows all 64 colours; at 200 lines it is a CGA display.
        colours.push_back(mode == 0x10 ? Ega64Colour(EgaRegister(c)) : Ega200Colour(EgaRegister(c)));
      }
    }
    return colours;
  }
  if (mode == 0x06) return {0x000000, built_in && IsVgaClass(display) ? Rgb8(kBuiltInPalette[1]) : 0xFFFFFF};
  // Mode 04h.
  if (built_in) {
    if (IsVgaClass(display)) return {Rgb8(kBuiltInPalette[0]), Rgb8(kBuiltInPalette[1]), Rgb8(kBuiltInPalette[2]), Rgb8(kBuiltInPalette[3])};
    if (display == DisplayClass::Ega) {
      return {Ega200Colour(EgaRegister(kBuiltInPalette[0])), Ega200Colour(EgaRegister(kBuiltInPalette[1])),
              Ega200Colour(EgaRegister(kBuiltInPalette[2])), Ega200Colour(EgaRegister(kBuiltInPalette[3]))};
    }
    return CgaFourColours(1, 0);
  }
  const uint8_t byte19 = picture.palette16[1][0];
  int selection = (byte19 & 0x20) ? 1 : (byte19 & 0x40) ? 0 : 2;
  if (cga_number >= 40 && cga_number <= 43) selection = cga_number - 40;
  return CgaFourColours(selection, picture.palette16[0][0] >> 4);
}

struct Shown {
  RunResult run;
  Image shot;
  Json state;
  std::vector<std::string> list_text;
};

constexpr char kShowAndLeave[] =
    "until-idle\n"
    "key Enter\n"
    "until-idle\n"
    "shot @/picture.png\n"
    "state @/picture.json\n"
    "key Space\n"
    "until-idle\n"
    "text @/list.txt\n"
    "key Esc\n";

Shown Show(const std::string& name, const std::vector<uint8_t>& bytes, DisplayClass display = DisplayClass::Vga) {
  ViewerSession session;
  session.AddFile(name, bytes);
  Shown shown;
  shown.run = session.Run(kShowAndLeave, {display});
  shown.shot = ReadPng(session.Out("picture.png"));
  shown.state = session.ReadState("picture.json");
  shown.list_text = session.ReadTextDump("list.txt");
  return shown;
}

bool ListIsBack(const Shown& shown, const std::string& lower_name) {
  if (shown.list_text.size() != 50) return false;
  return std::any_of(shown.list_text.begin(), shown.list_text.begin() + 25,
                     [&](const std::string& row) { return row.find(lower_name) != std::string::npos; });
}

void ExpectShotsEqual(const Image& shot, const Image& expected) {
  ASSERT_EQ(shot.width, expected.width);
  ASSERT_EQ(shot.height, expected.height);
  int wrong = 0;
  for (int y = 0; y < shot.height && wrong < 5; ++y) {
    for (int x = 0; x < shot.width && wrong < 5; ++x) {
      if (shot.At(x, y) != expected.At(x, y)) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << shot.At(x, y) << ", not "
                      << expected.At(x, y);
        ++wrong;
      }
    }
  }
}

struct LayoutCase {
  const char* label;
  std::string name;  // as the host names the file; the list shows it as its 8.3 name
  pcx_writer::Picture picture;
  pcx_writer::Options options;
  DisplayClass display;
  uint8_t mode;  // the mode the table gives
  int number = 0;  // the name's number, for the CGA selection
};

void CheckLayout(const LayoutCase& c) {
  SCOPED_TRACE(c.label);
  const auto bytes = pcx_writer::WritePcx(c.picture, c.options);
  PcxPicture reference;
  ASSERT_TRUE(DecodePcxReference(bytes, reference));
  const Shown shown = Show(c.name, bytes, c.display);
  ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
  EXPECT_EQ(shown.state["mode"].Int(), c.mode);
  EXPECT_EQ(shown.run.Count("tone"), 0u) << "no beep for a picture that can be shown";
  const bool built_in = c.name.find("_.") != std::string::npos;
  const Image expected = Colour(PlacePcx(reference, c.mode), ExpectedColours(reference, c.mode, c.display, built_in, c.number));
  ExpectShotsEqual(shown.shot, expected);
  std::string lower = c.name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  EXPECT_TRUE(ListIsBack(shown, lower)) << "the list is not back after the picture";
}

pcx_writer::Options With16(unsigned seed, int16_t x_min = 0, int16_t y_min = 0) {
  pcx_writer::Options options;
  options.palette16 = Palette16(seed);
  options.x_min = x_min;
  options.y_min = y_min;
  return options;
}

pcx_writer::Options With256(unsigned seed, int16_t x_min = 0, int16_t y_min = 0) {
  pcx_writer::Options options = With16(seed, x_min, y_min);
  options.palette256 = Palette256(seed);
  return options;
}

pcx_writer::Options CgaHeader(uint8_t byte16, uint8_t byte19) {
  pcx_writer::Options options;
  options.palette16[0][0] = byte16;
  options.palette16[1][0] = byte19;
  return options;
}

pcx_writer::Options CrossingRuns(pcx_writer::Options options) {
  options.runs_cross_lines = true;
  return options;
}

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

TEST(ViewsPcx, OtherDisplaysShowThePicturesTheyCan) {
  const LayoutCase cases[] = {
      {"EGA, 16 colours at 350 lines", "E350.PCX", Values(640, 300, 4, 1, 1), With16(1), DisplayClass::Ega, 0x10},
      {"EGA, 16 colours at 200 lines", "E200.PCX", Values(640, 200, 4, 1, 2), With16(2), DisplayClass::Ega, 0x0E},
      {"EGA, 16 colours named 13", "E13.P13", Values(300, 180, 4, 1, 3), With16(3), DisplayClass::Ega, 0x0D},
      {"EGA, the built-in palette at 350 lines", "EOWN_.P16", Values(640, 350, 4, 1, 4), With16(4), DisplayClass::Ega, 0x10},
      {"EGA, 4 colours", "ECGA.PCX", Values(320, 200, 1, 2, 5), CgaHeader(0x5F, 0x20), DisplayClass::Ega, 0x04},
      {"EGA, 2 colours", "EMONO.PCX", Values(640, 200, 1, 1, 6), {}, DisplayClass::Ega, 0x06},
      {"CGA, 4 colours", "CCGA.PCX", Values(320, 200, 1, 2, 7), CgaHeader(0x4F, 0x00), DisplayClass::Cga, 0x04},
      {"CGA, 4 colours, the built-in palette", "COWN_.PCX", Values(320, 200, 1, 2, 8), CgaHeader(0x4F, 0x40), DisplayClass::Cga, 0x04},
      {"CGA, 2 colours", "CMONO.PCX", Values(640, 200, 1, 1, 9), {}, DisplayClass::Cga, 0x06},
      {"MCGA, 256 colours", "M256.PCX", Values(320, 200, 1, 8, 10), With256(10), DisplayClass::Mcga, 0x13},
      {"MCGA, 4 colours", "M4.PCX", Values(320, 200, 1, 2, 11), CgaHeader(0x1F, 0x60), DisplayClass::Mcga, 0x04},
      {"PGA, 256 colours", "G256.PCX", Values(300, 190, 1, 8, 12), With256(12), DisplayClass::Pga, 0x13},
  };
  for (const LayoutCase& c : cases) CheckLayout(c);
}

}  // namespace
}  // namespace views
