// The toolkit's screen module: display type, text attribute, direct writes and standard output
// on the text screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"

namespace {

using namespace platform;
using namespace toolkit;
using testing_support::MachineTest;

// Each cell is two bytes, the character and then its attribute. Row 2, column 75 is cell 154, so
// its character is byte 308 and its attribute byte 309. Nothing stops at the row's end: a count
// too large for the column reads on into the next row.
std::string RowText(unsigned row, unsigned column = 1, size_t count = 80) {  // from 1
  std::string text;
  const uint8_t* cells = DisplayMemoryB800();
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(cells[((row - 1) * 80 + column - 1 + i) * 2]);
  return text;
}

uint8_t AttrAt(unsigned row, unsigned column) { return DisplayMemoryB800()[((row - 1) * 80 + column - 1) * 2 + 1]; }

// Function 02h takes the row in DH and the column in DL, so row 2, column 4 is passed as 0204h.
// That is the cell RowText and AttrAt call row 3, column 5.
void SetCursor(uint8_t row, uint8_t column) {  // from 0
  Registers regs;
  regs.ax = 0x0200;
  regs.dx = static_cast<uint16_t>((row << 8) | column);
  Int10(regs);
}

struct Cursor {
  uint8_t row, column;
};
// The BIOS keeps the position as one word with the row in the high byte: 0A04h is row 10, column
// 4, both from 0.
Cursor ReadCursor() {
  const uint16_t word = BiosDataWord(kBdaCursorPos);
  return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
}

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Starts no machine itself, because the tests differ in display class and some start a new machine
// for each case.
class CrtScreenTest : public MachineTest {};

struct DisplayCase {
  DisplayClass display;
  uint8_t type;
};

// Each class answers (or ignores) the display-combination and EGA-information calls as its
// BIOS would; the type comes from whichever answers first.
TEST_F(CrtScreenTest, DisplayTypeFromTheBiosAnswers) {
  const DisplayCase cases[] = {
      {DisplayClass::Vga, DisplayVga},   {DisplayClass::Mcga, DisplayMcga}, {DisplayClass::Pga, DisplayPga},
      {DisplayClass::Ega, DisplayEga},   {DisplayClass::Cga, DisplayCga},   {DisplayClass::Mono, DisplayMono},
  };
  for (const auto& c : cases) {
    StartMachine(c.display);
    // Has to follow each StartMachine, so that the type is found afresh for this display.
    InitCrtModule();
    EXPECT_EQ(DisplayType(), c.type) << DisplayClassName(c.display);
  }
}

TEST_F(CrtScreenTest, TextAttributeIsTheOneUnderTheCursorWithoutBlink) {
  struct Case {
    uint8_t row, column, attr, text_attr;
  };
  // Bit 7 is the blink bit and is dropped: CEh gives 4Eh and 87h gives 07h, while 1Fh stays as it
  // is. The first and last cases are the screen's corner cells.
  const Case cases[] = {{0, 0, 0xCE, 0x4E}, {3, 5, 0x1F, 0x1F}, {24, 79, 0x87, 0x07}};
  for (const auto& c : cases) {
    StartMachine();
    SetCursor(c.row, c.column);
    // The attribute is planted before InitCrtModule, which is expected to pick it up from the
    // cursor's cell.
    DisplayMemoryB800()[(c.row * 80 + c.column) * 2 + 1] = c.attr;
    InitCrtModule();
    EXPECT_EQ(TextAttr(), c.text_attr);
  }
}

TEST_F(CrtScreenTest, FastWriteClipsAtTheEdgeAndLeavesTheCursor) {
  StartMachine();
  InitCrtModule();
  SetCursor(10, 10);
  FastWrite("Hello", 1, 1, 0x4E);
  // Columns 75 to 80 have room for six characters, so "6789" is cut off.
  FastWrite("0123456789", 2, 75, 0x1F);
  // Rows 0 and 26 and column 81 are each one step outside the screen, and such a text is to be
  // dropped whole.
  FastWrite("never", 0, 1, 0x1F);
  FastWrite("never", 26, 1, 0x1F);
  FastWrite("never", 3, 81, 0x1F);
  FastWrite("bottom", 25, 1, 0x70);
  EXPECT_EQ(RowText(1, 1, 6), "Hello ");
  EXPECT_EQ(AttrAt(1, 5), 0x4E);
  // The cell just after "Hello" keeps the attribute of the fresh screen.
  EXPECT_EQ(AttrAt(1, 6), 0x07);
  EXPECT_EQ(RowText(2, 75, 6), "012345");
  EXPECT_EQ(RowText(3), std::string(80, ' '));  // nothing wrapped onto the next row
  EXPECT_EQ(RowText(25, 1, 6), "bottom");
  EXPECT_EQ(ReadCursor().row, 10);
  EXPECT_EQ(ReadCursor().column, 10);
}

TEST_F(CrtScreenTest, StandardOutputGoesToTheCursorInTheTextAttribute) {
  StartMachine();
  InitCrtModule();
  SetTextAttr(0x1E);
  SetCursor(2, 4);
  Write("ab");
  WriteLn("cd");
  WriteLn("next");
  EXPECT_EQ(RowText(3, 5, 4), "abcd");
  EXPECT_EQ(AttrAt(3, 5), 0x1E);
  EXPECT_EQ(RowText(4, 1, 4), "next");
  // Two line ends lead from row 2 to row 4, counted from 0.
  EXPECT_EQ(ReadCursor().row, 4);
  EXPECT_EQ(ReadCursor().column, 0);
}

TEST_F(CrtScreenTest, StandardOutputWrapsLongLinesAndScrollsAtTheBottom) {
  StartMachine();
  InitCrtModule();
  FastWrite("top line", 1, 1, 0x07);
  SetCursor(23, 0);
  WriteLn(std::string(80, 'x') + "yz");  // fills row 24, wraps onto 25, then the line end scrolls
  EXPECT_EQ(RowText(1), Padded(""));     // the old top line scrolled away
  // Written on row 24, the full line moved up one when the screen scrolled.
  EXPECT_EQ(RowText(23), std::string(80, 'x'));
  EXPECT_EQ(RowText(24), Padded("yz"));
  EXPECT_EQ(RowText(25), Padded(""));
  // The row that scrolling brings in takes the text attribute.
  EXPECT_EQ(AttrAt(25, 1), TextAttr());
  EXPECT_EQ(ReadCursor().row, 24);
  EXPECT_EQ(ReadCursor().column, 0);
}

TEST_F(CrtScreenTest, ClrScrFillsWithTheTextAttributeAndHomesTheCursor) {
  StartMachine();
  InitCrtModule();
  // An attribute unlike the one set next, so the check at this cell shows that ClrScr replaces
  // colours as well as characters.
  FastWrite("old", 12, 40, 0x4F);
  SetTextAttr(0x17);
  SetCursor(12, 12);
  ClrScr();
  EXPECT_EQ(RowText(12), Padded(""));
  EXPECT_EQ(AttrAt(12, 40), 0x17);
  EXPECT_EQ(AttrAt(25, 80), 0x17);
  EXPECT_EQ(ReadCursor().row, 0);
  EXPECT_EQ(ReadCursor().column, 0);
}

TEST_F(CrtScreenTest, TextModeSetsTheModeAndTakesBackTheStartAttribute) {
  StartMachine();
  InitCrtModule();
  // Moves the attribute away from the 07h found at the start; otherwise its return after TextMode
  // would prove nothing.
  SetTextAttr(0x4F);
  FastWrite("gone", 1, 1, 0x4F);
  TextMode(3);
  EXPECT_EQ(BiosDataByte(kBdaVideoMode), 3);
  EXPECT_EQ(TextAttr(), 0x07);
  EXPECT_EQ(RowText(1, 1, 4), "    ");
  EXPECT_EQ(ScreenColumns(), 80);
  EXPECT_EQ(ScreenRows(), 25);
}

}  // namespace
