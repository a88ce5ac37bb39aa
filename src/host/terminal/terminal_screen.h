#pragma once
// What the terminal shows, as a grid of character cells, and the escape sequences that bring the
// terminal from the grid it shows to the next one: the text screen cell for cell, graphics modes
// as block symbols (terminal_graphics.h), and a one-line message where the terminal is too small
// for the text screen.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace host {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct TermCell {
  char32_t ch = U' ';
  Rgb fg{0xAA, 0xAA, 0xAA};
  Rgb bg{};
  bool blink = false;
  bool operator==(const TermCell&) const = default;
};

struct TermFrame {
  int cols = 0;
  int rows = 0;
  std::vector<TermCell> cells;  // row by row

  void Reset(int new_cols, int new_rows);
  TermCell& At(int col, int row) { return cells[static_cast<size_t>(row) * cols + col]; }
  const TermCell& At(int col, int row) const { return cells[static_cast<size_t>(row) * cols + col]; }
};

// Palette8 paints the text screen as Palette16 does (its bright colours by the codes that such
// terminals show bold or bright); only the graphics' symbols keep to the first eight colours.
enum class ColourDepth { TrueColour, Palette256, Palette16, Palette8 };

// 24-bit colour where the terminal says it has it (COLORTERM truecolor or 24bit); 16 or 8 colours
// where its name says it has no more (the Linux console or a name ending in -16color; a name
// ending in -8color); else the 256-colour palette, which every terminal of the last decades
// understands.
ColourDepth ColourDepthFor(const char* colorterm, const char* term = nullptr);

// The xterm 256-colour index nearest to a colour as the eye sees it (in the DIN99d space, as
// chafa matches the graphics modes' colours), from the colour cube and the grey ramp only: the
// first 16 entries follow the terminal's theme and would not show the colour asked for.
uint8_t NearestPaletteIndex(Rgb colour);
// The index (0-15, the terminal's order: black, red, green, yellow, blue, ...) of the 16 colours
// nearest to a colour, the 16 taken as the text screen's.
uint8_t NearestAnsiIndex(Rgb colour);
// The colour that stands for an xterm palette index in a frame: for 0-15 the text screen's colour
// of that place in the terminal's order, above it the colour cube and the grey ramp, so that the
// painter's match gives the index back (NearestAnsiIndex in 16 colours, NearestPaletteIndex
// from 16 up).
Rgb PaletteIndexColour(uint8_t index);

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
// 80 x 24 is the size most terminals and ssh clients open with, so the text screen is shown
// there too, one row short: the program keeps its bottom row for a line it writes before it
// ends (the list's error) and leaves it blank meanwhile. A blank bottom row is left out; one
// that holds text is shown in place of row 24, which the list may reach only with its lowest
// border.
inline constexpr int kLeastTextRows = 24;

bool FitsTextScreen(int cols, int rows);

// The 80 x 25 text screen from text memory (character, attribute pairs), centred in frame, which
// must be at least 80 x 24: on 24 rows, as kLeastTextRows says.
void DrawTextScreen(const uint8_t* text_memory, TermFrame& frame);

// The message for a terminal too small for the text screen, on its first line.
std::string TooSmallMessage(int cols, int rows);
void DrawMessage(const std::string& message, TermFrame& frame);

class TerminalPainter {
 public:
  // The output that makes the terminal show frame: only cells that differ from what it shows now
  // are written, all of them after Invalidate or a change of size.
  std::string Paint(const TermFrame& frame, ColourDepth depth);
  void Invalidate() { valid_ = false; }

 private:
  TermFrame shown_;
  bool valid_ = false;
};

}  // namespace host
