// INT 10h: mode set and the data area, cursor, palette and background, the palette-register
// and DAC blocks, and the detection answers of each adapter class.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/render/colour_path.h"
#include "support/machine_fixture.h"

namespace {

using platform::DacEntry;
using platform::DisplayClass;
using platform::Registers;

// Int10 writes its answers into the same registers, so the returned copy shows both what changed
// and what was left alone. For the table calls es points straight at the table and DX stays 0.
Registers Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, const void* es = nullptr) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.es = es;
  platform::Int10(regs);
  return regs;
}

class Int10Test : public testing_support::MachineTest {
 protected:
  // Asks for the current machine's adapter at each use, since several tests start a new machine
  // inside a loop.
  platform::VideoAdapter& video() { return machine().video(); }
  uint8_t Bda(uint16_t offset) { return platform::BiosDataByte(offset); }
  uint16_t BdaWord(uint16_t offset) { return platform::BiosDataWord(offset); }
};

TEST_F(Int10Test, MachineStartsInTextModeWithTheDataAreaFilled) {
  for (DisplayClass display : {DisplayClass::Vga, DisplayClass::Cga, DisplayClass::Mono}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    StartMachine(display);
    const bool mono = display == DisplayClass::Mono;
    EXPECT_EQ(Bda(0x49), mono ? 0x07 : 0x03);
    EXPECT_EQ(BdaWord(0x4A), 80);
    EXPECT_EQ(BdaWord(0x4C), 0x1000);
    EXPECT_EQ(BdaWord(0x50), 0) << "cursor at row 0, column 0";
    // The CRTC port base, which differs between monochrome and colour adapters.
    EXPECT_EQ(BdaWord(0x63), mono ? 0x3B4 : 0x3D4);
    EXPECT_EQ(Bda(0x84), display == DisplayClass::Vga ? 24 : 0) << "a CGA or MDA BIOS leaves it 0";
    // A blank text screen is spaces (20h) with attribute 07h. 80 x 25 cells of two bytes make
    // 4000, so offset 3999 is the last attribute.
    EXPECT_EQ(video().CgaMemory()[0], 0x20);
    EXPECT_EQ(video().CgaMemory()[1], 0x07);
    EXPECT_EQ(video().CgaMemory()[3999], 0x07);
  }
}

TEST_F(Int10Test, ModeSetFillsTheDataAreaForEachMode) {
  StartMachine();
  struct Case {
    uint8_t mode;
    uint16_t columns;
    uint16_t page_size;
    uint8_t rows_minus_1;
    uint8_t colour_select;
  };
  // Mode 12h is the one with 30 rows (480 lines of 16-line characters), hence 29. Mode 06h is the
  // one whose colour select byte has its low four bits set.
  const Case cases[] = {
      {0x03, 80, 0x1000, 24, 0x30}, {0x04, 40, 0x4000, 24, 0x30}, {0x06, 80, 0x4000, 24, 0x3F},
      {0x0D, 40, 0x2000, 24, 0x30}, {0x0E, 80, 0x4000, 24, 0x30}, {0x10, 80, 0x8000, 24, 0x30},
      {0x12, 80, 0xA000, 29, 0x30}, {0x13, 40, 0x0000, 24, 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // Cursor words start at 50h, one per page, so page 3 is at 50h + 2 * 3 = 56h. Making it row
    // 10, column 20 first means the zero checked below must come from the mode set.
    Call(0x0200, 0x0300, 0, 0x0A14);  // page 3 cursor away from home
    Call(c.mode);
    EXPECT_EQ(Bda(0x49), c.mode);
    EXPECT_EQ(BdaWord(0x4A), c.columns);
    EXPECT_EQ(BdaWord(0x4C), c.page_size);
    EXPECT_EQ(Bda(0x84), c.rows_minus_1);
    EXPECT_EQ(Bda(0x66), c.colour_select);
    EXPECT_EQ(BdaWord(0x56), 0) << "every page's cursor is homed";
    EXPECT_EQ(BdaWord(0x63), 0x3D4);
    const Registers got = Call(0x0F00);
    EXPECT_EQ(got.al(), c.mode);
    EXPECT_EQ(got.ah(), c.columns);
    EXPECT_EQ(got.bh(), 0);
  }
}

TEST_F(Int10Test, EveryCallAndEveryModeSetIsTraced) {
  // Has to be in the configuration before StartMachine for this machine to trace.
  config().trace_path = (root().path() / "trace.jsonl").string();
  StartMachine(DisplayClass::Ega);
  Call(0x0013);  // the EGA has no mode 13h
  Call(0x1A00, 0x1234);
  Call(0x0004);
  // Called by hand so that the machine is finished with its trace before the file is read. gtest
  // calls TearDown again after the test, so it must bear a second call.
  TearDown();
  std::ifstream in(root().path() / "trace.jsonl");
  std::vector<std::string> lines;
  // Drops whatever precedes the event name on the line. A line without "ev" would make substr
  // throw, which fails the test.
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("\"ev\"")));
  // The numbers are decimal: 19 is 13h, 6656 is 1A00h and 4660 is 1234h. The refused mode 13h is
  // logged with the mode really set, 3, and a call that sets no mode leaves just its int10 line.
  const std::vector<std::string> expected = {
      R"("ev":"int10","ax":19,"bx":0,"cx":0,"dx":0})",
      R"("ev":"mode","requested":19,"mode":3})",
      R"("ev":"int10","ax":6656,"bx":4660,"cx":0,"dx":0})",
      R"("ev":"int10","ax":4,"bx":0,"cx":0,"dx":0})",
      R"("ev":"mode","requested":4,"mode":4})",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Int10Test, CursorPositionAndShapeGoToTheDataAreaAndTheCrtc) {
  StartMachine();
  Call(0x0200, 0x0000, 0, 0x0C28);  // row 12, column 40
  EXPECT_EQ(Bda(0x50), 40);
  EXPECT_EQ(Bda(0x51), 12);
  // 12 * 80 + 40 = 1000 = 03E8h, so CRTC register 0Eh holds 03h and 0Fh holds E8h.
  const uint16_t cell = 12 * 80 + 40;
  EXPECT_EQ(video().State().crtc.regs[0x0E], cell >> 8);
  EXPECT_EQ(video().State().crtc.regs[0x0F], cell & 0xFF);
  Call(0x0200, 0x0200, 0, 0x0101);  // page 2 does not move the shown cursor
  EXPECT_EQ(video().State().crtc.regs[0x0F], cell & 0xFF);
  Call(0x0100, 0, 0x2000);  // hidden
  const Registers got = Call(0x0300, 0x0000);
  EXPECT_EQ(got.dx, 0x0C28);
  EXPECT_EQ(got.cx, 0x2000);
  // Page 2 kept its own position although it was not the page shown.
  EXPECT_EQ(Call(0x0300, 0x0200).dx, 0x0101);
}

TEST_F(Int10Test, DetectionCallsAnswerPerClass) {
  struct Case {
    DisplayClass display;
    uint16_t ax_after_1a00;
    uint16_t bx_after_1a00;
    uint16_t bx_after_12;
    uint16_t cx_after_12;
  };
  // Registers go in as AX=1A00h BX=FFFFh, and AH=12h BX=FF10h CX=FFFFh.
  const Case cases[] = {
      {DisplayClass::Vga, 0x1A1A, 0x0008, 0x0003, 0x0009},
      {DisplayClass::Mcga, 0x1A1A, 0x000C, 0xFF10, 0xFFFF},
      {DisplayClass::Pga, 0x1A1A, 0x0006, 0x0003, 0x0009},
      {DisplayClass::Ega, 0x1A00, 0xFFFF, 0x0003, 0x0009},
      {DisplayClass::Cga, 0x1A00, 0xFFFF, 0xFF10, 0xFFFF},
      {DisplayClass::Mono, 0x1A00, 0xFFFF, 0xFF10, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)));
    StartMachine(c.display);
    // AL = 1Ah in the answer says the function exists. Adapters without it return AX and BX as
    // sent, and the FFFFh in BX makes that visible.
    const Registers dcc = Call(0x1A00, 0xFFFF);
    EXPECT_EQ(dcc.ax, c.ax_after_1a00);
    EXPECT_EQ(dcc.bx, c.bx_after_1a00);
    // BL = 10h selects the query. Sending FFh in BH and FFFFh in CX separates a real answer, which
    // clears BH, from registers nobody touched.
    const Registers ega = Call(0x1200, 0xFF10, 0xFFFF);
    EXPECT_EQ(ega.bx, c.bx_after_12);
    EXPECT_EQ(ega.cx, c.cx_after_12);
  }
}

// The colours of pixels 0-3 in mode 04h, as the display shows them.
std::array<uint32_t, 4> Mode4Colours(const platform::VideoState& state) {
  const auto colours = platform::PixelColours(state);
  std::array<uint32_t, 4> out{};
  // Packs to RRGGBB so the result compares with plain hex literals; each part is widened before
  // its shift.
  for (int i = 0; i < 4; ++i) out[i] = uint32_t{colours[i].r} << 16 | uint32_t{colours[i].g} << 8 | colours[i].b;
  return out;
}

TEST_F(Int10Test, PaletteSelectAndBackgroundInMode04hOnEveryColourClass) {
  struct Step {
    uint16_t bx;  // BH function, BL value
  };
  struct Case {
    const char* name;
    std::vector<uint16_t> calls;
    std::array<uint32_t, 4> colours;
  };
  // BH = 0 sets the background from BL bits 0-3 and the intensity from bit 4; BH = 1 picks the
  // palette by the low bit of BL. So 0011h gives a blue background with high intensity, and the
  // 0100h after it swaps the palette but keeps both.
  const Case cases[] = {
      {"after the mode set: palette 1, high intensity", {}, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
      {"palette 0 keeps the intensity", {0x0100}, {0x000000, 0x55FF55, 0xFF5555, 0xFFFF55}},
      {"BL=2 counts as palette 0", {0x0102}, {0x000000, 0x55FF55, 0xFF5555, 0xFFFF55}},
      {"select, then background 0-15: low intensity", {0x0101, 0x0001}, {0x0000AA, 0x00AAAA, 0xAA00AA, 0xAAAAAA}},
      {"background with bit 4, then select 0", {0x0011, 0x0100}, {0x0000AA, 0x55FF55, 0xFF5555, 0xFFFF55}},
      {"low background, then select 0", {0x0000, 0x0100}, {0x000000, 0x00AA00, 0xAA0000, 0xAA5500}},
  };
  for (DisplayClass display : {DisplayClass::Vga, DisplayClass::Ega, DisplayClass::Cga, DisplayClass::Mcga}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(platform::DisplayClassName(display)) + ": " + c.name);
      // A fresh machine for each case, so no palette or intensity carries over from the one
      // before.
      StartMachine(display);
      Call(0x0004);
      // Order matters: a background call also rewrites the intensity that a later palette select
      // keeps.
      for (uint16_t bx : c.calls) Call(0x0B00, bx);
      EXPECT_EQ(Mode4Colours(video().State()), c.colours);
    }
  }
}

TEST_F(Int10Test, BackgroundInTextModeSetsOnlyTheBorder) {
  StartMachine();
  Call(0x0B00, 0x0009);
  // 09h is blue plus intensity in bit 3; moving that bit to bit 4 gives 01h + 10h = 11h. Entry 16
  // is the border.
  EXPECT_EQ(video().PaletteRegisters()[16], 0x11) << "IRGB with intensity moved to bit 4";
  EXPECT_EQ(video().PaletteRegisters()[0], 0x00);
  Call(0x0B00, 0x0101);
  EXPECT_EQ(video().PaletteRegisters()[1], 0x01) << "palette select is ignored in text modes";
  EXPECT_EQ(Bda(0x66) & 0x1F, 0x09);
}

TEST_F(Int10Test, Mode06hForegroundOnTheCga) {
  StartMachine(DisplayClass::Cga);
  Call(0x0006);
  EXPECT_EQ(platform::PixelColours(video().State())[1], (platform::Rgb{0xFF, 0xFF, 0xFF}));
  // In this mode the call that sets the background elsewhere recolours the foreground: 4 turns the
  // lit pixels from white to red.
  Call(0x0B00, 0x0004);
  EXPECT_EQ(platform::PixelColours(video().State())[1], (platform::Rgb{0xAA, 0x00, 0x00}));
  EXPECT_EQ(video().CgaBackground(), 4);
}

TEST_F(Int10Test, AllPaletteRegistersFromTheTable) {
  // Sixteen palette registers, then the overscan. The FFh for register 15 shows the masking to six
  // bits.
  const uint8_t table[17] = {0x3F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF, 0x21};
  struct Case {
    DisplayClass display;
    bool applies;
  };
  for (const Case c : {Case{DisplayClass::Vga, true}, Case{DisplayClass::Ega, true}, Case{DisplayClass::Pga, true},
                       Case{DisplayClass::Cga, false}, Case{DisplayClass::Mono, false}}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)));
    StartMachine(c.display);
    // A copy, not a reference, so it still holds the old values after the call.
    const auto before = video().PaletteRegisters();
    Call(0x1002, 0, 0, 0, table);
    if (!c.applies) {
      EXPECT_EQ(video().PaletteRegisters(), before);
      continue;
    }
    EXPECT_EQ(video().PaletteRegisters()[0], 0x3F);
    EXPECT_EQ(video().PaletteRegisters()[14], 14);
    EXPECT_EQ(video().PaletteRegisters()[15], 0x3F) << "six bits a palette register";
    EXPECT_EQ(video().PaletteRegisters()[16], 0x21) << "overscan";
  }
  Call(0x1002);  // no table: nothing read, nothing changed
}

TEST_F(Int10Test, DacBlockKeepsTheLowSixBitsAndWrapsPastEntry255) {
  const uint8_t table[9] = {0xFF, 0x40, 0x15, 1, 2, 3, 4, 5, 6};
  StartMachine();
  // BX is the first entry and CX the count, so the three triples land in 254, 255 and 0. In the
  // first triple FFh is cut to 3Fh and 40h to 0.
  Call(0x1012, 254, 3, 0, table);
  EXPECT_EQ(video().Dac()[254], (DacEntry{0x3F, 0x00, 0x15}));
  EXPECT_EQ(video().Dac()[255], (DacEntry{1, 2, 3}));
  EXPECT_EQ(video().Dac()[0], (DacEntry{4, 5, 6}));

  // Grey-scale summing: (77 R + 151 G + 28 B + 80h) / 256.
  machine().bda()[0x89] |= 0x02;
  // Full red alone: (77 * 63 + 128) / 256 = 4979 / 256, which truncates to 19 for all three
  // components.
  const uint8_t red[3] = {0x3F, 0, 0};
  Call(0x1012, 7, 1, 0, red);
  EXPECT_EQ(video().Dac()[7], (DacEntry{19, 19, 19}));

  for (DisplayClass display : {DisplayClass::Ega, DisplayClass::Cga}) {
    StartMachine(display);
    const auto before = video().Dac();
    Call(0x1012, 0, 3, 0, table);
    EXPECT_EQ(video().Dac(), before) << "no DAC on " << platform::DisplayClassName(display);
  }
  StartMachine(DisplayClass::Mcga);
  Call(0x1012, 0, 1, 0, table);
  // The entry keeps its colour, so the grey-scale bit set earlier did not survive the new machine
  // start.
  EXPECT_EQ(video().Dac()[0], (DacEntry{0x3F, 0x00, 0x15}));
}

TEST_F(Int10Test, UnknownFunctionsLeaveTheRegistersAlone) {
  StartMachine();
  // Four different values, so a cleared or swapped register would show.
  const Registers got = Call(0x4E00, 0x1111, 0x2222, 0x3333);
  EXPECT_EQ(got.ax, 0x4E00);
  EXPECT_EQ(got.bx, 0x1111);
  EXPECT_EQ(got.cx, 0x2222);
  EXPECT_EQ(got.dx, 0x3333);
}

}  // namespace
