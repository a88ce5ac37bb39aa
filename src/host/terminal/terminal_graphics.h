#pragma once
// Graphics modes in the terminal, drawn by libchafa: as real pixels where the terminal takes an
// image protocol (kitty, iTerm2, sixel), as block symbols in the cells elsewhere
// (terminal_symbols.h), in the terminal's colours. The picture keeps 4:3 from the size of a cell
// and is centred.
#include <memory>
#include <string>
#include <string_view>

#include "host/terminal/terminal_screen.h"
#include "host/terminal/terminal_sixel.h"
#include "host/terminal/terminal_symbols.h"
#include "platform/render/image.h"

namespace host {

enum class GraphicsProtocol { Symbols, Sixel, Kitty, Iterm };

// A cell's size in pixels; 0 where the terminal does not say.
struct CellSize {
  int width = 0;
  int height = 0;
  bool Known() const { return width > 0 && height > 0; }
  bool operator==(const CellSize&) const = default;
};

// The cell sizes a terminal is believed: from the smallest font that can be read to a large one
// on a screen of high density, with room to spare either way.
inline constexpr CellSize kSmallestCell{2, 4};
inline constexpr CellSize kLargestCell{64, 128};
bool CellInBounds(CellSize cell);
// The most dots an image drawn for the terminal has each way: more than any screen shows.
inline constexpr int kMostImageDots = 4096;

// Cells [col, col + cols) x [row, row + rows) of the terminal.
struct CellRect {
  int col = 0;
  int row = 0;
  int cols = 0;
  int rows = 0;
  bool operator==(const CellRect&) const = default;
};

// The largest 4:3 area in whole cells on a terminal of cols x rows, centred. The cell's shape
// comes from its size in pixels when known, else a cell is taken as twice as high as wide, which
// most fonts are near. With protocol Sixel the bottom row is left out: an image that reaches it
// would scroll the screen.
CellRect FitPicture(int cols, int rows, CellSize cell, GraphicsProtocol protocol);
// The part of rect, centred in it and of its shape, that an image of cells of dots covers with
// at most kMostImageDots each way.
CellRect WithinDotBudget(const CellRect& rect, CellSize dots);

// A kitty or iTerm2 image as chafa printed it for printed_cols x printed_rows cells: its header set to show it over
// rect's cells instead. False, with the image as it was, where the header does not name the
// printed cells as chafa does.
bool SetImageCells(std::string& image, GraphicsProtocol protocol, int printed_cols, int printed_rows,
                   const CellRect& rect);

class GraphicsPainter {
 public:
  GraphicsPainter(GraphicsProtocol protocol, ColourDepth depth);
  ~GraphicsPainter();
  GraphicsPainter(const GraphicsPainter&) = delete;
  GraphicsPainter& operator=(const GraphicsPainter&) = delete;

  GraphicsProtocol Protocol() const { return protocol_; }
  void SetProtocol(GraphicsProtocol protocol);
  bool DrawsPixels() const { return protocol_ != GraphicsProtocol::Symbols; }

  // Symbols: the picture into frame's cells, black around it. The frame is then painted as the
  // text screen is, only the cells that changed.
  void DrawSymbols(const platform::RgbImage& picture, CellSize cell, TermFrame& frame);
  // Pixels: the output that puts the picture as one image on a terminal of cols x rows; the
  // image before it is replaced (kitty) or overdrawn (sixel, iTerm2). Kitty and iTerm2 get the
  // picture at its own size, which the terminal scales to the area; sixel the area's pixels.
  std::string PaintPixels(const platform::RgbImage& picture, int cols, int rows, CellSize cell);

 private:
  struct Canvas;
  Canvas& CanvasFor(int cols, int rows, CellSize cell);

  GraphicsProtocol protocol_;
  ColourDepth depth_;
  std::unique_ptr<Canvas> canvas_;
  std::unique_ptr<SymbolCanvas> symbols_;
  bool fixed_cells_failed_ = false;
  SixelEncoder sixel_;
};

// What the kitty protocol needs at the end, and before a text screen covers the picture: every
// image it placed deleted, with its data.
inline constexpr std::string_view kKittyDeleteImages = "\x1b_Ga=d,d=A,q=2\x1b\\";

}  // namespace host
