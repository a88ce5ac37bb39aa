// The registers a picture leaves while it is shown, read from the state dump, and the video
// BIOS calls that set them, read from the trace: EGA palette registers, VGA palette registers
// and DAC, the CGA palette selection and background, on every display class.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/views_pcx_files.h"

namespace views {
namespace {

using platform::DisplayClass;

struct BiosCall {
  int ax, bx, cx;
  bool operator==(const BiosCall&) const = default;
};

// The video BIOS calls made after the picture's mode set, up to the alert or the return to text.
std::vector<BiosCall> PaletteCalls(const RunResult& run) {
  std::vector<BiosCall> calls;
  bool in_picture = false;
  for (const TraceEvent& event : run.trace) {
    if (event.ev != "int10") continue;
    const int ax = event.fields["ax"].Int();
    if ((ax & 0xFF00) == 0) {
      if (in_picture) break;
      in_picture = (ax & 0xFF) != 3 && (ax & 0xFF) != 7;
      continue;
    }
    if (in_picture) calls.push_back({ax, event.fields["bx"].Int(), event.fields["cx"].Int()});
  }
  return calls;
}

std::vector<int> Ints(const Json& array) {
  std::vector<int> out;
  for (const Json& item : array.items) out.push_back(item.Int());
  return out;
}

std::array<int, 3> DacEntry(const Json& state, size_t i) {
  const Json& entry = state["dac"][i];
  return {entry[0].Int(), entry[1].Int(), entry[2].Int()};
}

std::array<int, 3> Reduced(const Rgb& c) { return {c[0] >> 2, c[1] >> 2, c[2] >> 2}; }

pcx_writer::Options SpecimenPalette() {
  pcx_writer::Options options = With16(3);
  options.palette16[1] = {0xFF, 0x00, 0x00};
  options.palette16[2] = {0xAA, 0x55, 0x00};
  options.palette16[3] = {0x55, 0x55, 0x55};
  return options;
}

TEST(ViewsPcxPalette, AnEgaGetsItsPaletteRegistersFromTheTopTwoBitsOfEachComponent) {
  const auto options = SpecimenPalette();
  const Shown shown = Show("EGA.PCX", pcx_writer::WritePcx(Values(640, 350, 4, 1, 1), options), DisplayClass::Ega);
  ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
  EXPECT_EQ(shown.state["mode"].Int(), 0x10);
  const auto registers = Ints(shown.state["palette"]);
  ASSERT_EQ(registers.size(), 17u);
  EXPECT_EQ(registers[1], 0x24);
  EXPECT_EQ(registers[2], 0x14);
  EXPECT_EQ(registers[3], 0x38);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(registers[i], EgaRegister(options.palette16[i])) << "register " << i;
  EXPECT_EQ(registers[16], 0);
  EXPECT_EQ(PaletteCalls(shown.run), (std::vector<BiosCall>{{0x1002, 0, 0}}));

  const Shown built_in = Show("EGA_.PCX", pcx_writer::WritePcx(Values(640, 350, 4, 1, 1), options), DisplayClass::Ega);
  EXPECT_EQ(Ints(built_in.state["palette"]), (std::vector<int>{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x09,
                                                                0x12, 0x1B, 0x24, 0x2D, 0x36, 0x3F, 0x00}));
}

TEST(ViewsPcxPalette, VgaClassDisplaysGetIdentityRegistersAndTheColoursInTheDac) {
  for (const auto display : {DisplayClass::Vga, DisplayClass::Pga}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    const auto options = SpecimenPalette();
    const Shown shown = Show("VGA.P16", pcx_writer::WritePcx(Values(640, 200, 4, 1, 2), options), display);
    ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
    EXPECT_EQ(shown.state["mode"].Int(), 0x10);
    EXPECT_EQ(Ints(shown.state["palette"]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(DacEntry(shown.state, i), Reduced(options.palette16[i])) << "entry " << i;
    EXPECT_EQ(PaletteCalls(shown.run), (std::vector<BiosCall>{{0x1002, 0, 0}, {0x1012, 0, 16}}));
  }
  // The built-in palette reaches the DAC as 00h, 15h, 2Ah and 3Fh.
  const Shown built_in = Show("VGA_.PCX", pcx_writer::WritePcx(Values(640, 200, 4, 1, 2), With16(5)));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(DacEntry(built_in.state, i), Reduced(kBuiltInPalette[i])) << "entry " << i;
}

TEST(ViewsPcxPalette, TwoHundredFiftySixColoursComeFromTheTrailerReducedToSixBits) {
  for (const auto display : {DisplayClass::Vga, DisplayClass::Mcga}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    const auto options = With256(7);
    const Shown shown = Show("DAC.PCX", pcx_writer::WritePcx(Values(320, 200, 1, 8, 7), options), display);
    ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(DacEntry(shown.state, i), Reduced((*options.palette256)[i])) << "entry " << i;
    EXPECT_EQ(PaletteCalls(shown.run), (std::vector<BiosCall>{{0x1012, 0, 256}}));
  }
}

TEST(ViewsPcxPalette, TheCgaSelectionComesFromHeaderByte19OrTheNameAndTheBackgroundFromByte16) {
  struct Case {
    const char* name;
    uint8_t byte16;
    uint8_t byte19;
    int selection;  // asked of the BIOS
  };
  const Case cases[] = {
      {"B60.PCX", 0x3F, 0x60, 1}, {"B40.PCX", 0x20, 0x40, 0}, {"B00.PCX", 0x00, 0x00, 2},
      {"B80.PCX", 0x90, 0x80, 2}, {"N42.P42", 0x10, 0x60, 2}, {"N41.P41", 0x10, 0x40, 1},
  };
  for (const auto display : {DisplayClass::Cga, DisplayClass::Ega, DisplayClass::Vga}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::string(platform::DisplayClassName(display)));
      const Shown shown = Show(c.name, pcx_writer::WritePcx(Values(320, 200, 1, 2, 8), CgaHeader(c.byte16, c.byte19)), display);
      ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
      EXPECT_EQ(shown.state["mode"].Int(), 0x04);
      const int background = c.byte16 >> 4;
      EXPECT_EQ(PaletteCalls(shown.run), (std::vector<BiosCall>{{0x0B00, 0x0100 | c.selection, 0}, {0x0B00, background, 0}}));
      // Only the low bit of the selection counts to the BIOS.
      EXPECT_EQ(shown.state["cga_palette"].Int(), c.selection & 1);
      EXPECT_EQ(shown.state["cga_background"].Int(), background);
      if (display != DisplayClass::Cga) {
        // The EGA and VGA BIOS set registers 1 to 3 for the selection, register 0 to the
        // background with its intensity bit moved to bit 4.
        const auto registers = Ints(shown.state["palette"]);
        const int odd = c.selection & 1;
        EXPECT_EQ(std::vector<int>(registers.begin(), registers.begin() + 4),
                  (std::vector<int>{(background & 7) | (background & 8) << 1, 2 + odd, 4 + odd, 6 + odd}));
      }
    }
  }
}

// The rules the table gives for the corners: 16 colours in mode 12h on an EGA take the VGA
// load; a version-3 file and the built-in palette on a CGA 256-colour picture load nothing.
TEST(ViewsPcxPalette, CornersOfThePaletteTable) {
  const Shown ega12 = Show("HIGH.P18", pcx_writer::WritePcx(Values(640, 480, 4, 1, 9), With16(9)), DisplayClass::Ega);
  ASSERT_EQ(ega12.run.status, 0) << ega12.run.errors;
  EXPECT_EQ(ega12.run.Count("tone"), 0u);
  EXPECT_EQ(Ints(ega12.state["palette"]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));

  pcx_writer::Options version3 = With16(10);
  version3.version = 3;
  const Shown old = Show("OLD_.PCX", pcx_writer::WritePcx(Values(640, 200, 4, 1, 10), version3));
  ASSERT_EQ(old.run.status, 0) << old.run.errors;
  EXPECT_TRUE(PaletteCalls(old.run).empty());
  EXPECT_EQ(Ints(old.state["palette"]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0}));

  const Shown cga256 = Show("LOUD_.PCX", pcx_writer::WritePcx(Values(320, 200, 1, 8, 11), With256(11)), DisplayClass::Cga);
  ASSERT_EQ(cga256.run.status, 0) << cga256.run.errors;
  EXPECT_EQ(cga256.run.Count("tone"), 0u) << "no \"Mode not supported\" with the built-in palette";
  EXPECT_TRUE(PaletteCalls(cga256.run).empty());
}

}  // namespace
}  // namespace views
