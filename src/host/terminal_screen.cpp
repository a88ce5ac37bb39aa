/*
 * Turns what the emulated display shows into terminal output in two stages. The Draw functions
 * fill the cells of a TermFrame from text memory, a picture or a message; TerminalPainter::Paint
 * then compares that frame with the one it painted last and returns escape sequences for the cells
 * that differ. A frame must be given its size with Reset before it is drawn on, and DrawTextScreen
 * also needs a size that FitsTextScreen accepts. Nothing here writes to the terminal: the caller
 * must send each returned string whole, because Paint already counts it as shown.
 */
#include "host/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/render/cp437.h"

namespace host {

namespace {

// The 16 standard colours of the text screen.
constexpr std::array<Rgb, 16> kTextColours = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

constexpr char32_t kUpperHalfBlock = 0x2580;

// The six levels of each axis of the xterm colour cube (entries 16-231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int NearestCubeStep(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // The strict comparison leaves a tie with the lower level: 115 is 20 away from both 95 and 135
    // and gives step 1.
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

int DistanceSquared(Rgb a, int r, int g, int b) {
  return (a.r - r) * (a.r - r) + (a.g - g) * (a.g - g) + (a.b - b) * (a.b - b);
}

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

// Adds bare parameters only; the caller supplies the opening ESC [ and the closing m.
void AppendColour(std::string& out, bool foreground, Rgb colour, ColourDepth depth) {
  out += foreground ? "38;" : "48;";
  if (depth == ColourDepth::TrueColour) {
    out += "2;";
    AppendNumber(out, colour.r);
    out += ';';
    AppendNumber(out, colour.g);
    out += ';';
    AppendNumber(out, colour.b);
  } else {
    out += "5;";
    AppendNumber(out, NearestPaletteIndex(colour));
  }
}

// Blink and both colours are stated every time, so the result does not depend on the pen before
// it. Steady white on black in the 256-colour palette gives ESC [25;38;5;231;48;5;16m.
void AppendPen(std::string& out, const TermCell& cell, ColourDepth depth) {
  out += cell.blink ? "\x1b[5;" : "\x1b[25;";
  AppendColour(out, true, cell.fg, depth);
  out += ';';
  AppendColour(out, false, cell.bg, depth);
  out += 'm';
}

bool SamePen(const TermCell& a, const TermCell& b) { return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink; }

void AppendMoveTo(std::string& out, int col, int row) {
  out += "\x1b[";
  // The terminal counts from 1 and takes the row first.
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, col + 1);
  out += 'H';
}

// The average colour of the source pixels under one target pixel of the scaled picture.
Rgb AverageOver(const platform::RgbImage& picture, int x0, int x1, int y0, int y1) {
  uint32_t sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x0) * 3];
    for (int x = x0; x < x1; ++x, p += 3) {
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
    }
  }
  // SourceSpan never gives an empty span, which keeps this count from being zero.
  const uint32_t count = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
  return {static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
          static_cast<uint8_t>(sum[2] / count)};
}

// The source span [begin, end) under target pixel i of n over a source of size, never empty.
std::pair<int, int> SourceSpan(int i, int n, int size) {
  // Shrinking 640 pixels to 160 puts [4, 8) under target pixel 1. Enlarging 320 to 400 would give
  // pixel 0 the empty span [0, 0), which the limits below widen to [0, 1), so a source pixel is
  // repeated. The product is taken in 64 bits so that it cannot overflow.
  const int begin = static_cast<int>(static_cast<int64_t>(i) * size / n);
  const int end = static_cast<int>(static_cast<int64_t>(i + 1) * size / n);
  return {std::min(begin, size - 1), std::max(end, std::min(begin, size - 1) + 1)};
}

}  // namespace

void TermFrame::Reset(int new_cols, int new_rows) {
  cols = std::max(new_cols, 0);
  rows = std::max(new_rows, 0);
  TermCell blank;
  blank.bg = kTextColours[0];
  cells.assign(static_cast<size_t>(cols) * rows, blank);
}

ColourDepth ColourDepthFor(const char* colorterm) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::TrueColour;
  }
  return ColourDepth::Palette256;
}

uint8_t NearestPaletteIndex(Rgb colour) {
  const int r = NearestCubeStep(colour.r);
  const int g = NearestCubeStep(colour.g);
  const int b = NearestCubeStep(colour.b);
  const int cube_distance = DistanceSquared(colour, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
  // The grey ramp (232-255) runs 8, 18, ... 238.
  const int mean = (colour.r + colour.g + colour.b) / 3;
  // Picks the nearest grey by the mean: 13 to 22 give step 1, which is 18. For the colour
  // 55h,55h,55h (85 each) the cube offers 95 at squared distance 300, the ramp 88 at 27, so entry
  // 240 is chosen. On a tie the cube entry is kept.
  const int grey_step = std::clamp((mean - 3) / 10, 0, 23);
  const int grey = 8 + 10 * grey_step;
  if (DistanceSquared(colour, grey, grey, grey) < cube_distance) return static_cast<uint8_t>(232 + grey_step);
  return static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
}

bool FitsTextScreen(int cols, int rows) { return cols >= kTextColumns && rows >= kLeastTextRows; }

namespace {

const uint8_t* TextRow(const uint8_t* text_memory, int row) { return text_memory + row * kTextColumns * 2; }

// Nothing to see: blank characters on black.
bool BlankRow(const uint8_t* row) {
  for (int col = 0; col < kTextColumns; ++col) {
    const uint8_t ch = row[col * 2];
    const uint8_t attr = row[col * 2 + 1];
    // Only the background bits count: without a visible glyph, the foreground colour and the blink
    // bit change nothing on the screen.
    if ((ch != 0x00 && ch != 0x20 && ch != 0xFF) || (attr & 0x70) != 0) return false;
  }
  return true;
}

// Writes kTextColumns cells from left without a bounds check, so the caller must have made sure
// that they lie inside the frame.
void DrawTextRow(const uint8_t* row, TermFrame& frame, int left, int frame_row) {
  for (int col = 0; col < kTextColumns; ++col) {
    const uint8_t* pair = row + col * 2;
    const uint8_t attr = pair[1];
    TermCell& cell = frame.At(left + col, frame_row);
    cell.ch = platform::Cp437ToUnicode(pair[0]);
    cell.fg = kTextColours[attr & 0x0F];
    cell.bg = kTextColours[(attr >> 4) & 0x07];
    cell.blink = (attr & 0x80) != 0;  // the blink the adapter shows after a mode set
  }
}

}  // namespace

void DrawTextScreen(const uint8_t* text_memory, TermFrame& frame) {
  const int left = (frame.cols - kTextColumns) / 2;
  // One line must serve for the rows that do not fit. The rows above it keep their places, and the
  // last line shows the bottom row of text memory if it has anything to see, otherwise the row
  // that belongs there.
  if (frame.rows < kTextRows) {
    for (int row = 0; row < kLeastTextRows - 1; ++row) DrawTextRow(TextRow(text_memory, row), frame, left, row);
    const uint8_t* bottom = TextRow(text_memory, kTextRows - 1);
    const uint8_t* last = BlankRow(bottom) ? TextRow(text_memory, kLeastTextRows - 1) : bottom;
    DrawTextRow(last, frame, left, kLeastTextRows - 1);
    return;
  }
  const int top = (frame.rows - kTextRows) / 2;
  for (int row = 0; row < kTextRows; ++row) DrawTextRow(TextRow(text_memory, row), frame, left, top + row);
}

PixelRect FitHalfBlocks(int cols, int rows) {
  const int width_px = std::max(cols, 0);
  const int height_px = std::max(rows, 0) * 2;
  PixelRect rect;
  // Keeps the picture at 4:3, with each cell counted as two square pixels, one above the other.
  // For 80 x 24 cells the area is 80 x 48 pixels; 240 exceeds 192, so the height decides and the
  // picture is 64 x 48 with x = 8.
  if (static_cast<int64_t>(width_px) * 3 <= static_cast<int64_t>(height_px) * 4) {
    rect.width = width_px;
    rect.height = width_px * 3 / 4;
  } else {
    rect.height = height_px;
    rect.width = height_px * 4 / 3;
  }
  rect.x = (width_px - rect.width) / 2;
  rect.y = (height_px - rect.height) / 2;
  return rect;
}

void DrawHalfBlocks(const platform::RgbImage& picture, TermFrame& frame) {
  // Black everywhere first, so that the margins around the picture hold nothing from before.
  for (TermCell& cell : frame.cells) {
    cell.ch = kUpperHalfBlock;
    cell.fg = cell.bg = kTextColours[0];
    cell.blink = false;
  }
  const PixelRect rect = FitHalfBlocks(frame.cols, frame.rows);
  if (rect.width <= 0 || rect.height <= 0 || picture.width <= 0 || picture.height <= 0) return;
  // A buffer shorter than its stated size would be read past its end; the frame stays black
  // instead.
  if (picture.rgb.size() < static_cast<size_t>(picture.width) * picture.height * 3) return;
  for (int ty = 0; ty < rect.height; ++ty) {
    const auto [y0, y1] = SourceSpan(ty, rect.height, picture.height);
    const int pixel_row = rect.y + ty;
    for (int tx = 0; tx < rect.width; ++tx) {
      const auto [x0, x1] = SourceSpan(tx, rect.width, picture.width);
      // The upper pixel of a cell is its foreground and the lower its background. The choice goes
      // by the row in the frame, not in the picture, since rect.y can be odd: with 80 x 31 cells
      // it is 1, and the first picture row fills the lower half of the top cells.
      TermCell& cell = frame.At(rect.x + tx, pixel_row / 2);
      (pixel_row % 2 == 0 ? cell.fg : cell.bg) = AverageOver(picture, x0, x1, y0, y1);
    }
  }
}

std::string TooSmallMessage(int cols, int rows) {
  // Short enough for most small terminals; a narrower one shows what fits.
  return "retroview needs at least 80 x 24 (now " + std::to_string(cols) + " x " + std::to_string(rows) + ")";
}

void DrawMessage(const std::string& message, TermFrame& frame) {
  if (frame.rows == 0) return;
  const int length = std::min<int>(static_cast<int>(message.size()), frame.cols);
  // Each byte becomes one character, so the message must be ASCII; the cell colours stay as they
  // were.
  for (int col = 0; col < length; ++col) frame.At(col, 0).ch = static_cast<unsigned char>(message[col]);
}

std::string TerminalPainter::Paint(const TermFrame& frame, ColourDepth depth) {
  std::string out;
  // After a size change the old cells no longer match positions on the screen, so everything is
  // cleared and sent again.
  const bool full = !valid_ || shown_.cols != frame.cols || shown_.rows != frame.rows;
  if (full) out += "\x1b[0m\x1b[2J";
  // Where the cursor stands and which pen is set are not trusted across paints.
  int cursor_col = -1;
  int cursor_row = -1;
  const TermCell* pen = nullptr;
  for (int row = 0; row < frame.rows; ++row) {
    for (int col = 0; col < frame.cols; ++col) {
      const TermCell& cell = frame.At(col, row);
      if (!full && cell == shown_.At(col, row)) continue;
      // Neighbouring changed cells need one move between them, as printing advances the cursor; a
      // skipped cell makes the next one move again. The first cell sent always gets both a move
      // and a pen.
      if (col != cursor_col || row != cursor_row) AppendMoveTo(out, col, row);
      if (pen == nullptr || !SamePen(*pen, cell)) AppendPen(out, cell, depth);
      pen = &cell;
      platform::AppendUtf8(out, cell.ch);
      // After the last column the terminal waits to wrap; the next cell gets an explicit move.
      cursor_col = col + 1 < frame.cols ? col + 1 : -1;
      cursor_row = row;
    }
  }
  if (pen != nullptr) out += "\x1b[0m";
  // Recorded before the caller has written anything: if the output were dropped, later paints
  // would skip those cells until a full one.
  shown_ = frame;
  valid_ = true;
  return out;
}

}  // namespace host
