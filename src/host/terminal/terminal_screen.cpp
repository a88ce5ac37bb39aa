#include "host/terminal/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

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

// The six levels of each axis of the xterm colour cube (entries 16-231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// A colour in DIN99d, a space where equal distances look about equally different: the plain
// distance of RGB takes dark blues and purples for greys.
struct Din99d {
  double l = 0;
  double a = 0;
  double b = 0;
};

double Linear(uint8_t value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LabF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }

Din99d ToDin99d(Rgb colour) {
  const double r = Linear(colour.r);
  const double g = Linear(colour.g);
  const double b = Linear(colour.b);
  // sRGB to XYZ (D65), with DIN99d's correction of X.
  const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
  const double xc = 1.12 * x - 0.12 * z;
  const double fx = LabF(xc / 0.95047);
  const double fy = LabF(y);
  const double fz = LabF(z / 1.08883);
  const double lab_l = 116.0 * fy - 16.0;
  const double lab_a = 500.0 * (fx - fy);
  const double lab_b = 200.0 * (fy - fz);
  const double angle = 50.0 * M_PI / 180.0;
  const double e = lab_a * std::cos(angle) + lab_b * std::sin(angle);
  const double f = 1.14 * (-lab_a * std::sin(angle) + lab_b * std::cos(angle));
  const double chroma = 22.5 * std::log(1.0 + 0.06 * std::hypot(e, f));
  const double hue = std::atan2(f, e) + angle;
  return {325.22 * std::log(1.0 + 0.0036 * lab_l), chroma * std::cos(hue), chroma * std::sin(hue)};
}

double Distance(const Din99d& p, const Din99d& q) {
  return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

Rgb PaletteColour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {static_cast<uint8_t>(kCubeLevels[cube / 36]), static_cast<uint8_t>(kCubeLevels[cube / 6 % 6]),
          static_cast<uint8_t>(kCubeLevels[cube % 6])};
}

template <size_t N>
int NearestOf(const std::array<Din99d, N>& choices, Rgb colour) {
  const Din99d wanted = ToDin99d(colour);
  int best = 0;
  for (size_t i = 1; i < N; ++i) {
    if (Distance(choices[i], wanted) < Distance(choices[best], wanted)) best = static_cast<int>(i);
  }
  return best;
}

// Remembers the index found for a colour: the screen holds few colours, each in many cells.
class PaletteMemo {
 public:
  template <typename Find>
  uint8_t Get(Rgb colour, Find find) {
    const uint32_t key = (static_cast<uint32_t>(colour.r) << 16) | (colour.g << 8) | colour.b;
    Slot& slot = slots_[(key * 2654435761u) >> 20];
    if (!slot.used || slot.key != key) slot = {key, find(colour), true};
    return slot.index;
  }

 private:
  struct Slot {
    uint32_t key = 0;
    uint8_t index = 0;
    bool used = false;
  };
  std::array<Slot, 4096> slots_{};
};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendAnsiColour(std::string& out, bool foreground, Rgb colour);

void AppendColour(std::string& out, bool foreground, Rgb colour, ColourDepth depth) {
  if (depth == ColourDepth::Palette16 || depth == ColourDepth::Palette8) return AppendAnsiColour(out, foreground, colour);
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

// 16 colours: 30-37 and 90-97 for the pen, 40-47 and 100-107 for the background.
void AppendAnsiColour(std::string& out, bool foreground, Rgb colour) {
  const int index = NearestAnsiIndex(colour);
  AppendNumber(out, (foreground ? 30 : 40) + (index >= 8 ? 60 : 0) + index % 8);
}

// Brings the terminal's pen (none known: all of it) to what the cell shows, writing only what
// differs: a blank shows no pen colour and a full block no background, so either may differ
// there (block symbols are mostly such cells), and a picture's neighbouring cells often share
// one of their colours.
void SetPen(std::string& out, std::optional<TermCell>& pen, const TermCell& cell, ColourDepth depth) {
  const bool blink = !pen || pen->blink != cell.blink;
  const bool foreground = !pen || (cell.ch != U' ' && pen->fg != cell.fg);
  const bool background = !pen || (cell.ch != U'\u2588' && pen->bg != cell.bg);
  if (!blink && !foreground && !background) return;
  if (!pen) pen = cell;
  out += "\x1b[";
  char separator = 0;
  auto next = [&] {
    if (separator != 0) out += separator;
    separator = ';';
  };
  if (blink) {
    next();
    out += cell.blink ? "5" : "25";
    pen->blink = cell.blink;
  }
  if (foreground) {
    next();
    AppendColour(out, true, cell.fg, depth);
    pen->fg = cell.fg;
  }
  if (background) {
    next();
    AppendColour(out, false, cell.bg, depth);
    pen->bg = cell.bg;
  }
  out += 'm';
}

void AppendMoveTo(std::string& out, int col, int row) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, col + 1);
  out += 'H';
}

}  // namespace

void TermFrame::Reset(int new_cols, int new_rows) {
  cols = std::max(new_cols, 0);
  rows = std::max(new_rows, 0);
  TermCell blank;
  blank.bg = kTextColours[0];
  cells.assign(static_cast<size_t>(cols) * rows, blank);
}

ColourDepth ColourDepthFor(const char* colorterm, const char* term) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::TrueColour;
  }
  if (term != nullptr) {
    const std::string_view name(term);
    if (name == "linux" || name.ends_with("-16color")) return ColourDepth::Palette16;
    if (name.ends_with("-8color")) return ColourDepth::Palette8;
  }
  return ColourDepth::Palette256;
}

Rgb PaletteIndexColour(uint8_t index) {
  // The text screen's colours in the terminal's order.
  constexpr std::array<int, 16> kTextIndexOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  if (index < 16) return kTextColours[static_cast<size_t>(kTextIndexOfAnsi[index])];
  return PaletteColour(index);
}

uint8_t NearestPaletteIndex(Rgb colour) {
  static const std::array<Din99d, 240> palette = [] {
    std::array<Din99d, 240> table;
    for (int i = 0; i < 240; ++i) table[static_cast<size_t>(i)] = ToDin99d(PaletteColour(16 + i));
    return table;
  }();
  static PaletteMemo memo;
  return memo.Get(colour, [](Rgb c) { return static_cast<uint8_t>(16 + NearestOf(palette, c)); });
}

uint8_t NearestAnsiIndex(Rgb colour) {
  static const std::array<Din99d, 16> ansi = [] {
    std::array<Din99d, 16> table;
    for (size_t i = 0; i < 16; ++i) table[i] = ToDin99d(PaletteIndexColour(static_cast<uint8_t>(i)));
    return table;
  }();
  static PaletteMemo memo;
  return memo.Get(colour, [](Rgb c) { return static_cast<uint8_t>(NearestOf(ansi, c)); });
}

bool FitsTextScreen(int cols, int rows) { return cols >= kTextColumns && rows >= kLeastTextRows; }

namespace {

const uint8_t* TextRow(const uint8_t* text_memory, int row) { return text_memory + row * kTextColumns * 2; }

// Nothing to see: blank characters on black.
bool BlankRow(const uint8_t* row) {
  for (int col = 0; col < kTextColumns; ++col) {
    const uint8_t ch = row[col * 2];
    const uint8_t attr = row[col * 2 + 1];
    if ((ch != 0x00 && ch != 0x20 && ch != 0xFF) || (attr & 0x70) != 0) return false;
  }
  return true;
}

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

std::string TooSmallMessage(int cols, int rows) {
  // Short enough for most small terminals; a narrower one shows what fits.
  return "retroview needs at least 80 x 24 (now " + std::to_string(cols) + " x " + std::to_string(rows) + ")";
}

void DrawMessage(const std::string& message, TermFrame& frame) {
  if (frame.rows == 0) return;
  const int length = std::min<int>(static_cast<int>(message.size()), frame.cols);
  for (int col = 0; col < length; ++col) frame.At(col, 0).ch = static_cast<unsigned char>(message[col]);
}

std::string TerminalPainter::Paint(const TermFrame& frame, ColourDepth depth) {
  std::string out;
  const bool full = !valid_ || shown_.cols != frame.cols || shown_.rows != frame.rows;
  if (full) out += "\x1b[0m\x1b[2J";
  // Where the cursor stands and which pen is set are not trusted across paints.
  int cursor_col = -1;
  int cursor_row = -1;
  std::optional<TermCell> pen;
  for (int row = 0; row < frame.rows; ++row) {
    for (int col = 0; col < frame.cols; ++col) {
      const TermCell& cell = frame.At(col, row);
      if (!full && cell == shown_.At(col, row)) continue;
      if (col != cursor_col || row != cursor_row) AppendMoveTo(out, col, row);
      SetPen(out, pen, cell, depth);
      platform::AppendUtf8(out, cell.ch);
      // After the last column the terminal waits to wrap; the next cell gets an explicit move.
      cursor_col = col + 1 < frame.cols ? col + 1 : -1;
      cursor_row = row;
    }
  }
  if (pen) out += "\x1b[0m";
  shown_ = frame;
  valid_ = true;
  return out;
}

}  // namespace host
