// The palette step per display class: what reaches the palette registers, the DAC and the CGA
// colour select, and where "Mode not supported" ends a display.
#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_palette.h"
#include "pcx/pcx_state.h"
#include "pcx_fixture.h"

namespace {

using pcx::Pcx;
using pcx::PcxRgb;
using platform::DisplayClass;

// The upper of the two bits sets red 04h, green 02h or blue 01h; the lower sets red 20h, green 10h
// or blue 08h. AAh has only the upper bit and 55h only the lower, so AAh red with 55h green gives
// 04h + 10h = 14h. Components below 40h add nothing, which is why 3Fh everywhere gives 0.
TEST(PcxEgaRegister, TakesTheTopTwoBitsOfEachComponent) {
  EXPECT_EQ(pcx::EgaRegisterFor({0xFF, 0x00, 0x00}), 0x24);
  EXPECT_EQ(pcx::EgaRegisterFor({0xAA, 0x55, 0x00}), 0x14);
  EXPECT_EQ(pcx::EgaRegisterFor({0x55, 0x55, 0x55}), 0x38);
  EXPECT_EQ(pcx::EgaRegisterFor({0xFF, 0xFF, 0xFF}), 0x3F);
  EXPECT_EQ(pcx::EgaRegisterFor({0x3F, 0x3F, 0x3F}), 0x00);
  EXPECT_EQ(pcx::EgaRegisterFor({0x00, 0x80, 0x40}), 0x0A);  // green high, blue low
}

// Numbers 40 to 43 name the selection directly, as number - 40, and override the header byte.
// Others leave it to the byte: 44 with 20h gives 1, just as 0 with 20h does.
TEST(PcxCgaSelection, FromHeaderByte19UnlessTheNameSaysOtherwise) {
  struct Case {
    uint8_t byte19;
    uint8_t number;
    uint8_t selection;
  };
  for (const Case c : {Case{0x60, 0, 1}, Case{0x20, 0, 1}, Case{0x40, 0, 0}, Case{0x00, 0, 2}, Case{0x80, 0, 2},
                       Case{0x60, 42, 2}, Case{0x00, 40, 0}, Case{0x40, 41, 1}, Case{0x20, 43, 3}, Case{0x20, 44, 1}}) {
    EXPECT_EQ(pcx::CgaPaletteSelection(c.byte19, c.number), c.selection) << int{c.byte19} << " " << int{c.number};
  }
}

class PcxPaletteTest : public pcx_test::PcxMachineTest {
 protected:
  // SetPcxPalette takes no arguments, so the mode goes both into the module's state and to the
  // adapter. Call this before setting header, palette table or name fields, because Start
  // initialises the PCX module again.
  void Use(DisplayClass display, uint16_t mode) {
    Start(display);
    Pcx.Display.ScreenMode = mode;
    pcx::SetBiosMode(static_cast<uint8_t>(mode));
  }
  void SetHeaderPalette(const std::array<PcxRgb, 16>& palette) {
    for (size_t i = 0; i < 16; ++i) std::memcpy(Pcx.Header.Palette16[i], palette[i].data(), 3);
  }
  // The adapter's list is longer than the sixteen colours; index 16 is left out here and checked
  // on its own where it matters.
  std::array<uint8_t, 16> Registers() {
    std::array<uint8_t, 16> out{};
    std::copy_n(machine().video().PaletteRegisters().begin(), 16, out.begin());
    return out;
  }
};

struct SupportCase {
  DisplayClass display;
  uint16_t mode;
  bool supported;
};

void PrintTo(const SupportCase& c, std::ostream* os) {
  *os << platform::DisplayClassName(c.display) << " mode " << std::hex << std::uppercase << std::setw(2)
      << std::setfill('0') << c.mode << "h " << (c.supported ? "shown" : "refused");
}

// PcxPaletteTest already derives from a GoogleTest fixture, so only the parameter interface is
// added. TestWithParam would bring in a second Test base.
class PcxModeSupportTest : public PcxPaletteTest, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(PcxModeSupportTest, RefusesWhatTheDisplayCannotShow) {
  const SupportCase& c = GetParam();
  Use(c.display, c.mode);
  EXPECT_EQ(pcx::SetPcxPalette(), c.supported);
  EXPECT_EQ(Beeps(), c.supported ? 0 : 1);
  // A refusal goes back to text mode 3 and leaves the alert as the only text on the screen, since
  // ScreenText joins all rows that are not empty.
  if (!c.supported) {
    EXPECT_EQ(Mode(), 3);
    EXPECT_EQ(ScreenText(), "Mode not supported");
  }
}

// Mode 13h is refused on both CGA and EGA, whereas the sixteen-colour modes 0Dh to 12h are refused
// on the CGA alone. Modes 04h and 06h pass on the CGA too.
INSTANTIATE_TEST_SUITE_P(
    Table, PcxModeSupportTest,
    ::testing::Values(SupportCase{DisplayClass::Cga, 0x13, false}, SupportCase{DisplayClass::Mcga, 0x13, true},
                      SupportCase{DisplayClass::Ega, 0x13, false}, SupportCase{DisplayClass::Vga, 0x13, true},
                      SupportCase{DisplayClass::Pga, 0x13, true}, SupportCase{DisplayClass::Cga, 0x12, false},
                      SupportCase{DisplayClass::Mcga, 0x12, true}, SupportCase{DisplayClass::Ega, 0x12, true},
                      SupportCase{DisplayClass::Cga, 0x0E, false}, SupportCase{DisplayClass::Cga, 0x0D, false},
                      SupportCase{DisplayClass::Cga, 0x10, false}, SupportCase{DisplayClass::Ega, 0x10, true},
                      SupportCase{DisplayClass::Mcga, 0x0E, true}, SupportCase{DisplayClass::Cga, 0x04, true},
                      SupportCase{DisplayClass::Cga, 0x06, true}, SupportCase{DisplayClass::Ega, 0x06, true}),
    [](const ::testing::TestParamInfo<SupportCase>& info) {
      std::ostringstream name;
      // The zero fill keeps names valid: without it mode 04h would be padded with a space, which
      // GoogleTest rejects.
      name << platform::DisplayClassName(info.param.display) << "_" << std::hex << std::uppercase << std::setw(2)
           << std::setfill('0') << info.param.mode << "h";
      return name.str();
    });

TEST_F(PcxPaletteTest, EgaGetsRgbRegistersFromTheHeader) {
  Use(DisplayClass::Ega, 0x10);
  auto palette = pcx_writer::StandardPalette16();
  // Pure red in entry 3 gives 24h, a value that differs from the entry's own index, so identity
  // registers could not pass.
  palette[3] = {0xFF, 0x00, 0x00};
  SetHeaderPalette(palette);
  ASSERT_TRUE(pcx::SetPcxPalette());
  const auto regs = Registers();
  EXPECT_EQ(regs[3], 0x24);
  EXPECT_EQ(regs[6], 0x14);
  EXPECT_EQ(regs[8], 0x38);
  EXPECT_EQ(regs[15], 0x3F);
  // In the table for BIOS call 1002h the byte after the sixteen colours is the border, which stays
  // black. Call 1012h loads DAC registers, so an EGA in mode 10h must not see it.
  EXPECT_EQ(machine().video().PaletteRegisters()[16], 0);
  EXPECT_EQ(VideoBiosCalls(0x1012), 0);
}

// The mode decides here, not the display class: in 12h the registers become 0 to 15 and the
// colours go out in a DAC block load, with one BIOS call for each.
TEST_F(PcxPaletteTest, TwelveHOnAnEgaGoesThroughTheVgaLoad) {
  Use(DisplayClass::Ega, 0x12);
  ASSERT_TRUE(pcx::SetPcxPalette());
  EXPECT_EQ(VideoBiosCalls(0x1002), 1);
  EXPECT_EQ(VideoBiosCalls(0x1012), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Pcx.PaletteRegisters[static_cast<size_t>(i)], i);
}

TEST_F(PcxPaletteTest, VgaSixteenColoursGetIdentityRegistersAndReducedDac) {
  Use(DisplayClass::Vga, 0x12);
  std::array<PcxRgb, 16> palette{};
  // Each component follows a different formula, so a swap would show. Entry 15 is 243, 240, 15 and
  // must reach the DAC as 60, 60, 3, because the DAC keeps six bits per component.
  for (size_t i = 0; i < 16; ++i) palette[i] = {static_cast<uint8_t>(i * 16 + 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)};
  SetHeaderPalette(palette);
  ASSERT_TRUE(pcx::SetPcxPalette());
  const auto regs = Registers();
  const auto& dac = machine().video().Dac();
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(regs[i], i);
    EXPECT_EQ(dac[i], (platform::DacEntry{static_cast<uint8_t>(palette[i][0] >> 2), static_cast<uint8_t>(palette[i][1] >> 2),
                                         static_cast<uint8_t>(palette[i][2] >> 2)}));
  }
}

TEST_F(PcxPaletteTest, TwoFiftySixColoursReduceTheWholeTable) {
  Use(DisplayClass::Vga, 0x13);
  // In mode 13h the colours come from DacTable, not from the header's sixteen entries.
  for (size_t i = 0; i < 256; ++i) Pcx.DacTable[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0xFF};
  ASSERT_TRUE(pcx::SetPcxPalette());
  const auto& dac = machine().video().Dac();
  // ASSERT stops at the first wrong entry instead of reporting up to 256 of them.
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(dac[i], (platform::DacEntry{static_cast<uint8_t>(i >> 2), static_cast<uint8_t>((255 - i) >> 2), 0x3F})) << i;
  }
}

TEST_F(PcxPaletteTest, CgaSelectionAndBackgroundFromTheHeader) {
  struct Case {
    uint8_t byte16;
    uint8_t byte19;
    uint8_t number;
    uint8_t palette;  // what the adapter keeps: only bit 0 of the selection counts
    uint8_t background;
  };
  // The background is the upper half of byte 16: 3Fh gives 3 and F0h gives 15. For the palette,
  // byte 19 of 00h gives selection 2, whose bit 0 is 0, and number 43 gives selection 3, whose bit
  // 0 is 1.
  for (const Case c : {Case{0x3F, 0x60, 0, 1, 3}, Case{0x10, 0x40, 0, 0, 1}, Case{0xF0, 0x00, 0, 0, 15},
                       Case{0x00, 0x20, 42, 0, 0}, Case{0x00, 0x40, 43, 1, 0}}) {
    Use(DisplayClass::Cga, 0x04);
    Pcx.Header.Palette16[0][0] = c.byte16;
    Pcx.Header.Palette16[1][0] = c.byte19;
    Pcx.Display.ExtensionNumber = c.number;
    ASSERT_TRUE(pcx::SetPcxPalette());
    EXPECT_EQ(machine().video().CgaPalette(), c.palette) << int{c.byte19};
    EXPECT_EQ(machine().video().CgaBackground() & 0x0F, c.background) << int{c.byte16};
    // Ends this machine before the next round starts another. GoogleTest calls TearDown once more
    // after the test body, so it has to cope with two calls in a row.
    TearDown();
  }
}

TEST_F(PcxPaletteTest, DefaultPaletteOnAnEgaGivesTheStandardRegisters) {
  Use(DisplayClass::Ega, 0x10);
  Pcx.Display.UseDefaultPalette = true;
  ASSERT_TRUE(pcx::SetPcxPalette());
  // Entry 6 is brown, AAh red with 55h green, hence 14h and not 06h. Entry 9 is 09h, both blue
  // bits and nothing else, which matches the FFh checked below.
  const std::array<uint8_t, 16> want = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x09, 0x12, 0x1B, 0x24, 0x2D, 0x36, 0x3F};
  EXPECT_EQ(Registers(), want);
  EXPECT_EQ(Pcx.Header.Palette16[9][2], 0xFF) << "the header record holds the built-in colours";
}

TEST_F(PcxPaletteTest, DefaultPaletteOnVgaClassDisplaysLoadsTheDac) {
  for (const DisplayClass display : {DisplayClass::Vga, DisplayClass::Mcga, DisplayClass::Pga}) {
    Use(display, 0x13);
    Pcx.Display.UseDefaultPalette = true;
    ASSERT_TRUE(pcx::SetPcxPalette());
    const auto& dac = machine().video().Dac();
    for (size_t i = 0; i < 16; ++i) {
      for (size_t c = 0; c < 3; ++c) ASSERT_EQ(dac[i][c], pcx::DefaultPcxPalette[i][c] >> 2) << i;
    }
    // Brown again, now in six bits: AAh >> 2 is 2Ah and 55h >> 2 is 15h.
    EXPECT_EQ(dac[6], (platform::DacEntry{0x2A, 0x15, 0x00}));
    EXPECT_EQ(dac[15], (platform::DacEntry{0x3F, 0x3F, 0x3F}));
    TearDown();
  }
}

TEST_F(PcxPaletteTest, DefaultPaletteSkipsTheSupportCheck) {
  // A 256-colour picture on a CGA with "_": no alert and no colours.
  Use(DisplayClass::Cga, 0x13);
  // Without this flag the same display and mode are refused with a beep, as the support table has
  // it.
  Pcx.Display.UseDefaultPalette = true;
  EXPECT_TRUE(pcx::SetPcxPalette());
  EXPECT_EQ(Beeps(), 0);
  // None of the three ways to set colours is used: the register table, the DAC block or the CGA
  // colour select.
  EXPECT_EQ(VideoBiosCalls(0x1002) + VideoBiosCalls(0x1012) + VideoBiosCalls(0x0B00), 0);
}

TEST_F(PcxPaletteTest, DefaultPaletteOnACgaInMode04) {
  Use(DisplayClass::Cga, 0x04);
  Pcx.Display.UseDefaultPalette = true;
  // Read from the header, F0h would give background 15. The 0 expected below shows that the
  // default palette ignores this byte.
  Pcx.Header.Palette16[0][0] = 0xF0;
  ASSERT_TRUE(pcx::SetPcxPalette());
  EXPECT_EQ(machine().video().CgaPalette(), 1);
  EXPECT_EQ(machine().video().CgaBackground() & 0x0F, 0);
}

}  // namespace
