#include "e2e/views_pcx_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace views {

using platform::DisplayClass;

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

uint32_t Rgb8(const Rgb& c) { return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]; }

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

// The 256 colours a VGA BIOS loads with mode 13h: the 16 CGA colours, a grey ramp, nine
// colour wheels of 24 at three levels of value and three of saturation, and black.
uint32_t VgaDefaultColour(int i) {
  auto rgb6 = [](int r, int g, int b) { return uint32_t{Widen6(static_cast<uint8_t>(r))} << 16 | uint32_t{Widen6(static_cast<uint8_t>(g))} << 8 | Widen6(static_cast<uint8_t>(b)); };
  if (i < 16) return CgaColour(i);
  if (i < 32) {
    static constexpr int kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    return rgb6(kGrey[i - 16], kGrey[i - 16], kGrey[i - 16]);
  }
  if (i >= 248) return 0;
  struct Wheel {
    int high, low, a, b, c;
  };
  static constexpr Wheel kWheels[9] = {{0x3F, 0x00, 0x10, 0x1F, 0x2F}, {0x3F, 0x1F, 0x27, 0x2F, 0x37}, {0x3F, 0x2D, 0x31, 0x36, 0x3A},
                                       {0x1C, 0x00, 0x07, 0x0E, 0x15}, {0x1C, 0x0E, 0x11, 0x15, 0x18}, {0x1C, 0x14, 0x16, 0x18, 0x1A},
                                       {0x10, 0x00, 0x04, 0x08, 0x0C}, {0x10, 0x08, 0x0A, 0x0C, 0x0E}, {0x10, 0x0B, 0x0C, 0x0D, 0x0F}};
  const Wheel& w = kWheels[(i - 32) / 24];
  const int H = w.high, L = w.low, a = w.a, b = w.b, c = w.c;
  const int steps[24][3] = {{L, L, H}, {a, L, H}, {b, L, H}, {c, L, H}, {H, L, H}, {H, L, c}, {H, L, b}, {H, L, a},
                            {H, L, L}, {H, a, L}, {H, b, L}, {H, c, L}, {H, H, L}, {c, H, L}, {b, H, L}, {a, H, L},
                            {L, H, L}, {L, H, a}, {L, H, b}, {L, H, c}, {L, H, H}, {L, c, H}, {L, b, H}, {L, a, H}};
  const auto& step = steps[(i - 32) % 24];
  return rgb6(step[0], step[1], step[2]);
}

bool IsVgaClass(DisplayClass d) { return d == DisplayClass::Vga || d == DisplayClass::Mcga || d == DisplayClass::Pga; }

// Mode 04h: the selection (only its low bit counts to the BIOS) picks green, red, brown or
// cyan, magenta, light grey; the background call that follows clears the intensity.
ColourTable CgaFourColours(int selection, int background) {
  const bool cyan_set = (selection & 1) != 0;
  return {CgaColour(background), CgaColour(cyan_set ? 3 : 2), CgaColour(cyan_set ? 5 : 4), CgaColour(cyan_set ? 7 : 6)};
}


// The palette rules of the picture path, for a picture shown in `mode` on `display`.
ColourTable ExpectedColours(const PcxPicture& picture, uint8_t mode, DisplayClass display, bool built_in, int cga_number) {
  const bool planar = mode == 0x0D || mode == 0x0E || mode == 0x10 || mode == 0x12;
  const auto& palette16 = built_in ? kBuiltInPalette : picture.palette16;
  ColourTable colours;
  if (mode == 0x13) {
    // The 256 entries of the trailer; the built-in palette changes the first 16 and leaves the
    // others as the mode set loaded them.
    for (size_t i = 0; i < 256; ++i) {
      if (!built_in) {
        colours.push_back(ThroughDac(picture.trailer[i]));
      } else {
        colours.push_back(i < 16 ? ThroughDac(kBuiltInPalette[i]) : VgaDefaultColour(static_cast<int>(i)));
      }
    }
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
  if (mode == 0x06) {
    // The built-in palette reaches the registers on an EGA and a VGA in every mode: pixel 1
    // then shows entry 1, blue. A CGA takes it only in mode 04h.
    if (!built_in || display == DisplayClass::Cga) return {0x000000, 0xFFFFFF};
    if (display == DisplayClass::Ega) return {Ega200Colour(EgaRegister(kBuiltInPalette[0])), Ega200Colour(EgaRegister(kBuiltInPalette[1]))};
    return {Rgb8(kBuiltInPalette[0]), Rgb8(kBuiltInPalette[1])};
  }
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


const char kShowAndLeave[] =
    "until-idle\n"
    "key Enter\n"
    "until-idle\n"
    "shot @/picture.png\n"
    "state @/picture.json\n"
    "key Space\n"
    "until-idle\n"
    "text @/list.txt\n"
    "key Esc\n";

Shown Show(const std::string& name, const std::vector<uint8_t>& bytes, DisplayClass display) {
  ViewerSession session;
  session.AddFile(name, bytes);
  Shown shown;
  shown.run = session.Run(kShowAndLeave, {display});
  shown.shot = ReadPng(session.Out("picture.png"));
  shown.state = session.ReadState("picture.json");
  shown.list_text = session.ReadTextDump("list.txt");
  return shown;
}

bool ListIsBack(const Shown& shown, const std::string& name) {
  if (shown.list_text.size() != 50) return false;
  std::string lower_name = name;
  std::transform(lower_name.begin(), lower_name.end(), lower_name.begin(), [](unsigned char ch) { return std::tolower(ch); });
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


void CheckShown(const std::string& label, const std::string& name, const std::vector<uint8_t>& bytes,
                DisplayClass display, uint8_t mode, int number) {
  SCOPED_TRACE(label);
  PcxPicture reference;
  ASSERT_TRUE(DecodePcxReference(bytes, reference));
  const Shown shown = Show(name, bytes, display);
  ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
  EXPECT_EQ(shown.state["mode"].Int(), mode);
  EXPECT_EQ(shown.run.Count("tone"), 0u) << "no beep for a picture that can be shown";
  const bool built_in = name.find("_.") != std::string::npos;
  ColourTable colours = ExpectedColours(reference, mode, display, built_in, number);
  // A version-3 file has no palette step: the 16 colours of the mode set stay.
  if (reference.version == 3) {
    colours.clear();
    for (int i = 0; i < 16; ++i) colours.push_back(CgaColour(i));
  }
  const Image expected = Colour(PlacePcx(reference, mode), colours);
  ExpectShotsEqual(shown.shot, expected);
  EXPECT_TRUE(ListIsBack(shown, name)) << "the list is not back after the picture";
}

void CheckLayout(const LayoutCase& c) {
  CheckShown(c.label, c.name, pcx_writer::WritePcx(c.picture, c.options), c.display, c.mode, c.number);
}

pcx_writer::Options With16(unsigned seed, int16_t x_min, int16_t y_min) {
  pcx_writer::Options options;
  options.palette16 = Palette16(seed);
  options.x_min = x_min;
  options.y_min = y_min;
  return options;
}

pcx_writer::Options With256(unsigned seed, int16_t x_min, int16_t y_min) {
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

}  // namespace views
