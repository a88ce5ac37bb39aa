/*
 * Checks the way from an 80 x 25 text screen in memory to the escape sequences sent out, with no
 * terminal involved: picking a colour depth, matching RGB colours to palette indices, filling a
 * TermFrame and painting it as a string. A frame gets its size from Reset before its cells are
 * used. A TerminalPainter remembers what it painted last, so successive Paint calls in a test
 * depend on each other: the first draws everything, later ones only the differences, until the
 * size changes or Invalidate is called.
 */
#include "host/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace host {
namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Resumes one character after each hit, so overlapping matches would count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TerminalScreen, ColourDepthFromColorterm) {
  EXPECT_EQ(ColourDepthFor("truecolor"), ColourDepth::TrueColour);
  EXPECT_EQ(ColourDepthFor("24bit"), ColourDepth::TrueColour);
  // With no usable first value the second argument, a terminal name, decides; without that either,
  // 256 colours are assumed. The last case below shows the first value winning over the name.
  EXPECT_EQ(ColourDepthFor(nullptr), ColourDepth::Palette256);
  EXPECT_EQ(ColourDepthFor(""), ColourDepth::Palette256);
  EXPECT_EQ(ColourDepthFor("yes"), ColourDepth::Palette256);
  EXPECT_EQ(ColourDepthFor(nullptr, "xterm-256color"), ColourDepth::Palette256);
  EXPECT_EQ(ColourDepthFor(nullptr, "screen"), ColourDepth::Palette256) << "tmux's default name, 256 colours in fact";
  EXPECT_EQ(ColourDepthFor(nullptr, "linux"), ColourDepth::Palette16);
  EXPECT_EQ(ColourDepthFor(nullptr, "rxvt-16color"), ColourDepth::Palette16);
  EXPECT_EQ(ColourDepthFor(nullptr, "xterm-8color"), ColourDepth::Palette8);
  EXPECT_EQ(ColourDepthFor("truecolor", "linux"), ColourDepth::TrueColour);
}

// SUNSET.PCX's dark blues and purples: matched by plain RGB distance they became greys.
TEST(TerminalScreen, PaletteMatchKeepsTheHueOfDarkColours) {
  const Rgb colours[] = {{0x20, 0x10, 0x48}, {0x30, 0x18, 0x60}, {0x10, 0x18, 0x50}, {0x48, 0x20, 0x50}};
  for (const Rgb colour : colours) {
    const int index = NearestPaletteIndex(colour);
    // Indices from 232 up are the grey ramp.
    ASSERT_LT(index, 232) << "a grey for " << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
    // The colour cube starts at 16 and is laid out as 36r + 6g + b with steps 0 to 5: index 124
    // gives 108, which is 3,0,0.
    const int cube = index - 16;
    const int r = cube / 36, g = cube / 6 % 6, b = cube % 6;
    EXPECT_GT(b, g) << "blue stays bluer than green: index " << index;
    // Equality is allowed because red and blue can be close enough to share a cube step, as 0x48
    // and 0x50 may.
    EXPECT_GE(b, r) << "index " << index;
  }
}

TEST(TerminalScreen, SixteenColoursUseTheTerminalsOrder) {
  struct Case {
    Rgb colour;
    int index;
  };
  // In the terminal's order red is 1, green 2 and blue 4, while the PC's text attributes have blue
  // as 1 and red as 4. Brown is therefore 1 + 2 = 3, and bright blue 8 + 4 = 12. The last case is
  // no exact palette colour and must go to the nearest.
  const Case cases[] = {{{0, 0, 0}, 0},      {{0xAA, 0, 0}, 1},       {{0, 0, 0xAA}, 4},
                        {{0xAA, 0x55, 0}, 3}, {{0xFF, 0xFF, 0xFF}, 15}, {{0x55, 0x55, 0xFF}, 12},
                        {{0x10, 0x10, 0xA0}, 4}};
  for (const Case& c : cases) EXPECT_EQ(NearestAnsiIndex(c.colour), c.index) << c.index;
  TermFrame frame;
  frame.Reset(1, 1);
  frame.At(0, 0).fg = {0xFF, 0xFF, 0x55};
  frame.At(0, 0).bg = {0x00, 0x00, 0xAA};
  TerminalPainter painter;
  // Bright yellow is index 11, written as 90 + 3; the blue background is 40 + 4.
  EXPECT_NE(painter.Paint(frame, ColourDepth::Palette16).find("93;44m"), std::string::npos);
}

TEST(TerminalScreen, PaletteIndexAvoidsTheThemedColours) {
  struct Case {
    Rgb colour;
    int index;
  };
  // Indices 0 to 15 can be redefined by a terminal's theme, so matches start at 16. Cube 1,5,1 is
  // 16 + 36 + 30 + 1 = 83. Grey 0x55 is 85: ramp entry 240 is 88, closer than the cube's 95.
  const Case cases[] = {
      {{0, 0, 0}, 16},          {{255, 255, 255}, 231}, {{0xAA, 0, 0}, 124},  // cube 3,0,0
      {{0x55, 0xFF, 0x55}, 83},  // cube 1,5,1
      {{0x55, 0x55, 0x55}, 240}, {{0x80, 0x80, 0x80}, 244},  // grey ramp beats the cube
  };
  for (const Case& c : cases) EXPECT_EQ(NearestPaletteIndex(c.colour), c.index) << c.index;
}

// A frame's colour for a palette index is matched back to that index, whatever the depth.
TEST(TerminalScreen, PaletteIndexColoursMatchBackToTheirIndex) {
  for (int index = 0; index < 16; ++index) {
    EXPECT_EQ(NearestAnsiIndex(PaletteIndexColour(static_cast<uint8_t>(index))), index);
  }
  // The round trip is unambiguous because no two of these colours are equal: the cube uses 0, 95,
  // 135, 175, 215 and 255, the ramp 8 to 238 in tens.
  for (int index = 16; index < 256; ++index) {
    EXPECT_EQ(NearestPaletteIndex(PaletteIndexColour(static_cast<uint8_t>(index))), index);
  }
  EXPECT_EQ(PaletteIndexColour(4), (Rgb{0x00, 0x00, 0xAA})) << "the terminal's blue is the text screen's";
  EXPECT_EQ(PaletteIndexColour(17), (Rgb{0, 0, 95}));
  EXPECT_EQ(PaletteIndexColour(255), (Rgb{238, 238, 238}));
}

TEST(TerminalScreen, TextScreenIsCentredWithItsColours) {
  // 80 x 25 cells of two bytes, character then attribute; offset 3998 is the last cell.
  std::array<uint8_t, 4000> memory{};
  memory[0] = 'A';
  memory[1] = 0x1E;  // yellow on blue
  memory[3998] = 0xC9;
  memory[3999] = 0x8F;  // white on black, blinking
  TermFrame frame;
  frame.Reset(100, 30);
  DrawTextScreen(memory.data(), frame);
  // The margins are (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows, rounded down. The last
  // cell is then at 10 + 79 = 89 and 2 + 24 = 26.
  const TermCell& first = frame.At(10, 2);
  EXPECT_EQ(first.ch, U'A');
  EXPECT_EQ(first.fg, (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(first.bg, (Rgb{0x00, 0x00, 0xAA}));
  EXPECT_FALSE(first.blink);
  const TermCell& last = frame.At(89, 26);
  // 0xC9 is a double-line corner in code page 437, so characters are translated to Unicode on the
  // way.
  EXPECT_EQ(last.ch, U'\u2554');
  EXPECT_EQ(last.fg, (Rgb{0xFF, 0xFF, 0xFF}));
  // The attribute's top bit means blinking, not a bright background, so 0x8F leaves background 0.
  EXPECT_EQ(last.bg, (Rgb{0, 0, 0}));
  EXPECT_TRUE(last.blink);
  EXPECT_EQ(frame.At(9, 2).ch, U' ') << "outside the text screen";
}

TEST(TerminalScreen, On24RowsTheBottomRowTakesRow24WhileItHoldsText) {
  // Cells never written stay 0 and must be drawn as blanks: the expected "row 1   " ends in three
  // of them.
  std::array<uint8_t, 4000> memory{};
  auto put = [&](int row, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      memory[(row * 80 + i) * 2] = static_cast<uint8_t>(text[i]);
      memory[(row * 80 + i) * 2 + 1] = attr;
    }
  };
  auto row_text = [](const TermFrame& frame, int row) {
    std::string text;
    for (int col = 0; col < 8; ++col) text += static_cast<char>(frame.At(col, row).ch);
    return text;
  };
  for (int row = 0; row < 24; ++row) put(row, "row " + std::to_string(row + 1), 0x07);
  put(24, "        ", 0x07);
  TermFrame frame;
  frame.Reset(80, 24);
  DrawTextScreen(memory.data(), frame);
  EXPECT_EQ(row_text(frame, 0), "row 1   ");
  EXPECT_EQ(row_text(frame, 23), "row 24  ") << "a blank bottom row is left out";
  // Seven characters over eight spaces, so the eighth column is still a space. The frame is not
  // reset between draws; each must overwrite the last row.
  put(24, "Error 8", 0x07);
  DrawTextScreen(memory.data(), frame);
  EXPECT_EQ(row_text(frame, 22), "row 23  ");
  EXPECT_EQ(row_text(frame, 23), "Error 8 ") << "the bottom row in place of row 24";
  put(24, "       ", 0x40);
  DrawTextScreen(memory.data(), frame);
  EXPECT_EQ(frame.At(0, 23).bg, (Rgb{0xAA, 0, 0})) << "a coloured bottom row is not blank";
}

TEST(TerminalScreen, TooSmallTerminalGetsOneLine) {
  EXPECT_FALSE(FitsTextScreen(79, 25));
  EXPECT_FALSE(FitsTextScreen(80, 23));
  EXPECT_TRUE(FitsTextScreen(80, 24));
  EXPECT_TRUE(FitsTextScreen(80, 25));
  const std::string message = TooSmallMessage(30, 10);
  EXPECT_NE(message.find("30 x 10"), std::string::npos);
  EXPECT_LE(TooSmallMessage(79, 24).size(), 60u) << "fits a small terminal";
  TermFrame frame;
  frame.Reset(30, 10);
  DrawMessage(message, frame);
  std::string first_line;
  for (int col = 0; col < 30; ++col) first_line += static_cast<char>(frame.At(col, 0).ch);
  // The message is cut at the frame's width, not wrapped, so the second row stays blank.
  EXPECT_EQ(first_line, message.substr(0, 30));
  for (int col = 0; col < 30; ++col) EXPECT_EQ(frame.At(col, 1).ch, U' ');
}

TEST(TerminalScreen, PainterRedrawsOnlyChangedCells) {
  TermFrame frame;
  frame.Reset(20, 5);
  TerminalPainter painter;
  const std::string first = painter.Paint(frame, ColourDepth::TrueColour);
  EXPECT_EQ(Count(first, "\x1b[2J"), 1);
  // All 20 x 5 cells are blanks, and the escape sequences contain no spaces, so counting spaces
  // counts cells written.
  EXPECT_EQ(Count(first, " "), 100);

  EXPECT_EQ(painter.Paint(frame, ColourDepth::TrueColour), "") << "nothing changed";

  frame.At(3, 2).ch = U'x';
  frame.At(4, 2).ch = U'\u2592';
  frame.At(4, 2).fg = {1, 2, 3};
  const std::string second = painter.Paint(frame, ColourDepth::TrueColour);
  EXPECT_EQ(Count(second, "\x1b[2J"), 0);
  EXPECT_EQ(Count(second, "H"), 1) << "adjacent cells need one cursor move";
  // Cursor positions are 1-based with the row first: column 3, row 2 becomes 3;4.
  EXPECT_NE(second.find("\x1b[3;4H"), std::string::npos);
  EXPECT_NE(second.find("x"), std::string::npos);
  EXPECT_NE(second.find("\xe2\x96\x92"), std::string::npos);
  EXPECT_NE(second.find("38;2;1;2;3"), std::string::npos);
  EXPECT_EQ(Count(second, " "), 0);

  frame.Reset(21, 5);
  EXPECT_EQ(Count(painter.Paint(frame, ColourDepth::TrueColour), "\x1b[2J"), 1) << "a new size redraws all";
  painter.Invalidate();
  // The frame is unchanged, so only Invalidate can cause all 21 x 5 = 105 cells to be sent again.
  EXPECT_EQ(Count(painter.Paint(frame, ColourDepth::TrueColour), " "), 105);
}

TEST(TerminalScreen, PainterUsesThePaletteWithout24BitColour) {
  TermFrame frame;
  frame.Reset(1, 1);
  frame.At(0, 0).fg = {0xAA, 0, 0};
  TerminalPainter painter;
  const std::string out = painter.Paint(frame, ColourDepth::Palette256);
  // The cell is a blank, yet as the first one painted it gets both colours. Black is 16, not the
  // themeable 0.
  EXPECT_NE(out.find("38;5;124;48;5;16m"), std::string::npos);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
}

// The pen is changed only in what the next cell shows: a blank shows no pen colour, a full block
// no background, and a colour kept is not written again.
TEST(TerminalScreen, PainterWritesOnlyThePartOfThePenThatShows) {
  TermFrame frame;
  frame.Reset(5, 1);
  const Rgb red{200, 0, 0};
  const Rgb blue{0, 0, 200};
  const Rgb green{0, 200, 0};
  frame.At(0, 0) = {U'\u2580', red, blue, false};
  frame.At(1, 0) = {U' ', green, blue, false};       // the same background: no pen
  frame.At(2, 0) = {U'\u2588', red, green, false};  // the same pen colour, the background unseen
  frame.At(3, 0) = {U'\u2584', red, green, false};  // only the background changes
  frame.At(4, 0) = {U'\u2584', red, green, true};   // only the blink
  const std::string out = TerminalPainter().Paint(frame, ColourDepth::TrueColour);
  // The pieces follow the cells in order. The first sets blink off (25) and both colours, the
  // blank and the full block add only their character, the fourth adds a background and the fifth
  // blink (5). The closing reset leaves no colours set for later output.
  const std::string expected = std::string("\x1b[0m\x1b[2J\x1b[1;1H") + "\x1b[25;38;2;200;0;0;48;2;0;0;200m\u2580" + " " +
                               "\u2588" + "\x1b[48;2;0;200;0m\u2584" + "\x1b[5m\u2584" + "\x1b[0m";
  EXPECT_EQ(out, expected);
}

TEST(TerminalScreen, CellsAfterTheLastColumnGetAnExplicitMove) {
  TermFrame frame;
  frame.Reset(3, 2);
  TerminalPainter painter;
  const std::string out = painter.Paint(frame, ColourDepth::TrueColour);
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
  // After a write in the last column, terminals may hold the cursor there until the next
  // character, so the second row cannot rely on wrapping.
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
}

}  // namespace
}  // namespace host
