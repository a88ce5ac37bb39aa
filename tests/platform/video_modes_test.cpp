// Mode sets on the adapter: which modes each class reaches, what a mode set loads and clears,
// and the default DAC tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/render/colour_path.h"
#include "platform/sha256.h"
#include "support/machine_fixture.h"

namespace {

using platform::DacEntry;
using platform::DisplayClass;

class VideoModesTest : public testing_support::MachineTest {
 protected:
  platform::VideoAdapter& video() { return machine().video(); }
  uint8_t SetMode(uint8_t al) {
    platform::Registers regs;
    // AL widened into AX leaves AH zero, the BIOS function that sets the mode. Returning the
    // adapter's own mode lets a refused request show up as the old mode.
    regs.ax = al;
    platform::Int10(regs);
    return video().Mode();
  }
};

TEST_F(VideoModesTest, EachClassReachesItsOwnModesAndKeepsTheModeForOthers) {
  struct Case {
    DisplayClass display;
    std::vector<uint8_t> modes;
  };
  const Case cases[] = {
      {DisplayClass::Vga, {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13}},
      {DisplayClass::Pga, {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13}},
      {DisplayClass::Mcga, {0x03, 0x04, 0x06, 0x13}},
      {DisplayClass::Ega, {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10}},
      {DisplayClass::Cga, {0x03, 0x04, 0x06}},
      {DisplayClass::Mono, {0x07}},
  };
  // Besides the supported modes, the list holds 00h, 11h, 14h and 7Fh, which no class in the table
  // reaches.
  const uint8_t all[] = {0x00, 0x03, 0x04, 0x06, 0x07, 0x0D, 0x0E, 0x10, 0x11, 0x12, 0x13, 0x14, 0x7F};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)));
    StartMachine(c.display);
    // A monochrome adapter has no mode 03h, so it starts in its own text mode, 07h.
    const uint8_t start = c.display == DisplayClass::Mono ? 0x07 : 0x03;
    EXPECT_EQ(video().Mode(), start);
    for (uint8_t mode : all) {
      const bool supported = std::find(c.modes.begin(), c.modes.end(), mode) != c.modes.end();
      EXPECT_EQ(video().SupportsMode(mode), supported) << int(mode);
      // Back to the starting mode each round, so that a refused mode is compared with a known
      // state and not with the mode tried before it.
      SetMode(start);
      // On a blank screen an unwanted clear would go unseen; the X makes it change the
      // fingerprint.
      video().CgaMemory()[0] = 'X';
      const uint64_t before = video().VisibleFingerprint();
      EXPECT_EQ(SetMode(mode), supported ? mode : start) << int(mode);
      if (!supported) {
        EXPECT_EQ(video().VisibleFingerprint(), before) << "unsupported " << int(mode) << " changed the display";
        // The mode byte in the BIOS data area has to agree with the adapter, so a refused mode
        // must not be stored there either.
        EXPECT_EQ(platform::BiosDataByte(platform::kBdaVideoMode), start);
      }
    }
  }
}

TEST_F(VideoModesTest, ModeSetClearsItsMemoryUnlessBit7IsSet) {
  StartMachine();
  struct Case {
    uint8_t mode;
    std::string cleared_sha;
  };
  // Text: 2000 words 0720h; CGA: 16 KiB of 0; 12h: four planes of 38400 zero bytes; 13h 64000.
  std::vector<uint8_t> text(4000);
  // The word 0720h lies in memory low byte first: the space 20h, then the attribute 07h.
  for (size_t i = 0; i < text.size(); i += 2) text[i] = 0x20, text[i + 1] = 0x07;
  // The hash covers just the bytes the mode shows. For 0Dh that is 320 * 200 / 8 = 8000 bytes in
  // each of four planes.
  const Case cases[] = {
      {0x03, platform::Sha256Hex(text)},
      {0x04, platform::Sha256Hex(std::vector<uint8_t>(0x4000))},
      {0x12, platform::Sha256Hex(std::vector<uint8_t>(4 * 38400))},
      {0x0D, platform::Sha256Hex(std::vector<uint8_t>(4 * 8000))},
      {0x13, platform::Sha256Hex(std::vector<uint8_t>(64000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    SetMode(c.mode);
    EXPECT_EQ(video().MemorySha256(), c.cleared_sha);
    const uint8_t mark = 0x5A;
    // Text and CGA graphics modes are reached at B800h, the others here at A000h; a write to the
    // wrong window would leave no mark.
    const uint16_t segment = (c.mode == 0x03 || c.mode == 0x04) ? 0xB800 : 0xA000;
    video().Write(segment, 2, &mark, 1);
    // Bit 7 of the mode number asks for no clearing: 13h becomes 93h, and the mark must survive.
    SetMode(static_cast<uint8_t>(c.mode | 0x80));
    EXPECT_NE(video().MemorySha256(), c.cleared_sha) << "bit 7 keeps memory";
    // The request is also kept in bit 7 of the byte at offset 87h of the BIOS data area.
    EXPECT_EQ(platform::BiosDataByte(0x87) & 0x80, 0x80);
    // Setting the mode that is already current must still clear, which removes the mark again.
    SetMode(c.mode);
    EXPECT_EQ(video().MemorySha256(), c.cleared_sha);
  }
}

TEST_F(VideoModesTest, VgaModeSetLoadsThePaletteRegistersAndDacTableOfTheMode) {
  StartMachine();
  struct Case {
    uint8_t mode;
    std::array<uint8_t, 16> palette;
    // Pairs of DAC index and expected entry. Only chosen entries are listed, not the whole table
    // of 256.
    std::vector<std::pair<int, DacEntry>> dac;
  };
  // A palette register holds the DAC index for a colour. In mode 03h colour 6 holds 14h, and DAC
  // entry 14h is 2Ah, 15h, 00h, brown. Mode 0Dh holds 06h for the same colour. In mode 13h the
  // registers are simply 0 to 15, and the DAC checks sit at the edges of its grey and colour
  // ranges, with black from 248 on.
  const Case cases[] = {
      {0x03,
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
       {{0x14, {0x2A, 0x15, 0x00}}, {0x38, {0x15, 0x15, 0x15}}, {0x06, {0x2A, 0x2A, 0x00}}, {64, {0, 0, 0}}}},
      {0x04,
       {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17},
       {{0x06, {0x2A, 0x15, 0x00}}, {0x26, {0x2A, 0x15, 0x00}}, {0x16, {0x3F, 0x3F, 0x15}}, {0x3E, {0x3F, 0x3F, 0x15}},
        {0x17, {0x3F, 0x3F, 0x3F}}, {0x28, {0x00, 0x00, 0x00}}}},
      {0x06,
       {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17},
       {{0x17, {0x3F, 0x3F, 0x3F}}}},
      {0x0D,
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17},
       {{0x0E, {0x2A, 0x15, 0x00}}, {0x1E, {0x3F, 0x3F, 0x15}}}},
      {0x12,
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
       {{0x3F, {0x3F, 0x3F, 0x3F}}, {0x24, {0x3F, 0x00, 0x00}}}},
      {0x13,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       {{1, {0x00, 0x00, 0x2A}}, {6, {0x2A, 0x15, 0x00}}, {8, {0x15, 0x15, 0x15}}, {15, {0x3F, 0x3F, 0x3F}},
        {16, {0, 0, 0}}, {23, {0x18, 0x18, 0x18}}, {31, {0x3F, 0x3F, 0x3F}},
        {32, {0x00, 0x00, 0x3F}}, {33, {0x10, 0x00, 0x3F}}, {36, {0x3F, 0x00, 0x3F}}, {44, {0x3F, 0x3F, 0x00}},
        {55, {0x00, 0x10, 0x3F}}, {56, {0x1F, 0x1F, 0x3F}}, {104, {0x00, 0x00, 0x1C}}, {152, {0x14, 0x14, 0x1C}},
        {247, {0x0B, 0x0C, 0x10}}, {248, {0, 0, 0}}, {255, {0, 0, 0}}}},
  };
  // One machine serves all cases, so each mode set also has to replace what the previous mode
  // loaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // Disturb what the mode set must put back.
    video().State().dac.entries.fill(DacEntry{9, 9, 9});
    video().State().dac.pel_mask = 0x0F;
    video().State().attr.palette.fill(0x2B);
    SetMode(c.mode);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(video().PaletteRegisters()[i], c.palette[i]) << "register " << i;
    EXPECT_EQ(video().PaletteRegisters()[16], 0) << "overscan";
    EXPECT_EQ(video().State().dac.pel_mask, 0xFF);
    // Back to 0Fh, so that a plain write after the mode set reaches all four planes.
    EXPECT_EQ(video().State().seq.MapMask(), 0x0F);
    for (const auto& [index, entry] : c.dac) EXPECT_EQ(video().Dac()[index], entry) << "DAC " << index;
  }
}

TEST_F(VideoModesTest, StandardSixteenColoursAfterEachSixteenColourModeSet) {
  // Colour 6 is brown, AAh, 55h, 00h, not the dark yellow that the pattern of the others would
  // give.
  const platform::Rgb expected[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  struct Case {
    DisplayClass display;
    uint8_t mode;
  };
  const Case cases[] = {{DisplayClass::Vga, 0x03}, {DisplayClass::Vga, 0x0D}, {DisplayClass::Vga, 0x0E},
                        {DisplayClass::Vga, 0x10}, {DisplayClass::Vga, 0x12}, {DisplayClass::Ega, 0x03},
                        {DisplayClass::Ega, 0x0D}, {DisplayClass::Ega, 0x10}, {DisplayClass::Cga, 0x03},
                        {DisplayClass::Mcga, 0x03}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)) + " mode " + std::to_string(c.mode));
    StartMachine(c.display);
    SetMode(c.mode);
    // The colours are worked out from the whole video state, so one table can serve every class,
    // however its mode set arrived at them.
    const auto colours = platform::PixelColours(video().State());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colours[i], expected[i]) << "colour " << i;
  }
}

TEST_F(VideoModesTest, DefaultPaletteLoadingCanBeSwitchedOff) {
  StartMachine();
  SetMode(0x13);
  // An entry that differs from the default shows whether the next mode set loads the DAC table.
  video().State().dac.entries[1] = {1, 2, 3};
  // Bit 3 of the byte at offset 89h in the BIOS data area tells a mode set to leave the palette
  // alone.
  machine().bda()[0x89] |= 0x08;
  SetMode(0x13);
  EXPECT_EQ(video().Dac()[1], (DacEntry{1, 2, 3}));
  machine().bda()[0x89] &= static_cast<uint8_t>(~0x08);
  SetMode(0x13);
  // With the bit cleared, the same mode set brings back the default blue, which proves that the
  // bit alone held it off.
  EXPECT_EQ(video().Dac()[1], (DacEntry{0, 0, 0x2A}));
}

}  // namespace
