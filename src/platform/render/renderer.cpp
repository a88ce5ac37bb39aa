#include "platform/render/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "platform/render/colour_path.h"
#include "platform/render/font.h"

namespace platform {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kMonoUnderlineRow = 15;

struct Pen {
  uint8_t* p;
  void Put(const Rgb& c) {
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p += 3;
  }
};

uint8_t* Row(RgbImage& out, int y) { return out.rgb.data() + static_cast<size_t>(y) * out.width * 3; }
uint8_t* Row(IndexedImage& out, int y) { return out.index.data() + static_cast<size_t>(y) * out.width; }

// The two kinds of picture the pixel modes are drawn into: a sink gives a pen for a row, and the
// pen takes pixel values, as colours or as the values themselves.
struct RgbSink {
  RgbImage& out;
  std::array<Rgb, 16> colours;
  // The pen keeps its own copy of the colours: the picture's byte stores could alias a shared
  // table and would force reloads.
  struct RowPen {
    Pen pen;
    std::array<Rgb, 16> colours;
    void Put(int value) { pen.Put(colours[value]); }
  };
  RowPen At(int y) { return {Pen{Row(out, y)}, colours}; }
};

struct IndexSink {
  IndexedImage& out;
  struct RowPen {
    uint8_t* p;
    void Put(int value) { *p++ = static_cast<uint8_t>(value); }
  };
  RowPen At(int y) { return {Row(out, y)}; }
};

// A text cell's foreground and background as indices into the text palette.
struct CellInks {
  uint8_t fg = 0, bg = 0;
  bool underline = false;
};

struct CellColours {
  Rgb fg, bg;
  bool underline = false;
};

// Blink is drawn in its "on" phase and the cursor not at all, so that the same screen always
// gives the same picture: with blink enabled, attribute bit 7 shows the foreground over the
// low-intensity background; with blink off it is background intensity.
bool BlinkEnabled(const VideoState& state) {
  if (state.display == DisplayClass::Cga) return (state.cga.mode_control & 0x20) != 0;
  return (state.attr.mode_control & 0x08) != 0;
}

// The ninth dot column repeats the eighth for the box-drawing codes C0h-DFh when line graphics
// are on (the BIOS turns them on for its text modes; the CGA and MDA class always draw so).
bool LineGraphics(const VideoState& state) {
  if (state.display == DisplayClass::Cga || state.display == DisplayClass::Mono) return true;
  return (state.attr.mode_control & 0x04) != 0;
}

// The monochrome display shows three shades, indices 0-2 of its text palette.
enum MonoShade : uint8_t { kMonoBlack, kMonoNormal, kMonoBright, kMonoShades };

// Attribute 00h (with or without bits 3 and 7) shows nothing, 70h is reverse video, a
// foreground of 1 is underlined, bit 3 is high intensity.
CellInks MonoCell(uint8_t attribute, bool blink) {
  const uint8_t shape = attribute & 0x77;
  if (shape == 0x00) return {kMonoBlack, kMonoBlack};
  const bool intense_background = !blink && (attribute & 0x80);
  if (shape == 0x70) return {kMonoBlack, intense_background ? kMonoBright : kMonoNormal};
  return {(attribute & 0x08) ? kMonoBright : kMonoNormal, intense_background ? kMonoNormal : kMonoBlack,
          (attribute & 0x07) == 0x01};
}

CellInks ColourCell(uint8_t attribute, bool blink) {
  const int background = blink ? (attribute >> 4) & 0x07 : attribute >> 4;
  return {static_cast<uint8_t>(attribute & 0x0F), static_cast<uint8_t>(background)};
}

// The colours text cells are drawn in; `count` of them are in use.
struct TextPalette {
  std::array<Rgb, 16> colours{};
  int count = 16;
};

TextPalette TextPaletteOf(const VideoState& state) {
  if (state.display != DisplayClass::Mono) return {PixelColours(state), 16};
  TextPalette palette;
  palette.colours[kMonoNormal] = {0xAA, 0xAA, 0xAA};
  palette.colours[kMonoBright] = {0xFF, 0xFF, 0xFF};
  palette.count = kMonoShades;
  return palette;
}

uint32_t Packed(const Rgb& c) {
  const uint8_t bytes[4] = {c.r, c.g, c.b, 0};
  uint32_t packed;
  std::memcpy(&packed, bytes, 4);
  return packed;
}

// Where the glyph row of a cell puts its foreground: bit 7 the leftmost of the first eight dots,
// bit 8 the ninth.
uint16_t CellRowDots(const std::array<uint8_t, 16>& glyph, int y, bool repeat_eighth, bool underline) {
  if (underline && y == kMonoUnderlineRow) return 0x1FF;
  const uint8_t bits = glyph[y];
  return static_cast<uint16_t>(bits | ((repeat_eighth && (bits & 1)) ? 0x100 : 0));
}

// The first eight dots of a glyph row are 4-byte stores whose fourth byte the next dot
// overwrites; the ninth is stored on its own, so nothing reaches past the cell.
void DrawCell(RgbImage& out, int row, int column, const std::array<uint8_t, 16>& glyph, bool repeat_eighth,
              const CellColours& c) {
  const uint32_t fg = Packed(c.fg);
  const uint32_t bg = Packed(c.bg);
  for (int y = 0; y < kCellHeight; ++y) {
    const uint16_t dots = CellRowDots(glyph, y, repeat_eighth, c.underline);
    uint8_t* to = Row(out, row * kCellHeight + y) + column * kCellWidth * 3;
    for (int x = 0; x < 8; ++x, to += 3) std::memcpy(to, (dots & (0x80 >> x)) ? &fg : &bg, 4);
    Pen{to}.Put((dots & 0x100) ? c.fg : c.bg);
  }
}

void DrawCell(IndexedImage& out, int row, int column, const std::array<uint8_t, 16>& glyph, bool repeat_eighth,
              const CellInks& c) {
  for (int y = 0; y < kCellHeight; ++y) {
    const uint16_t dots = CellRowDots(glyph, y, repeat_eighth, c.underline);
    uint8_t* to = Row(out, row * kCellHeight + y) + column * kCellWidth;
    for (int x = 0; x < 8; ++x) to[x] = (dots & (0x80 >> x)) ? c.fg : c.bg;
    to[8] = (dots & 0x100) ? c.fg : c.bg;
  }
}

// Calls draw(row, column, glyph, repeat_eighth, inks) for each of the 80 x 25 cells.
template <class Draw>
void ForEachCell(const VideoState& state, Draw draw) {
  const Font& font = SystemFont();
  const bool mono = state.display == DisplayClass::Mono;
  const bool blink = BlinkEnabled(state);
  const bool line_graphics = LineGraphics(state);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const size_t at = static_cast<size_t>(row * kColumns + column) * 2;
      const uint8_t code = state.b800[at];
      const uint8_t attribute = state.b800[at + 1];
      const CellInks inks = mono ? MonoCell(attribute, blink) : ColourCell(attribute, blink);
      draw(row, column, font.glyphs[code], line_graphics && code >= 0xC0 && code <= 0xDF, inks);
    }
  }
}

void RenderText(const VideoState& state, RgbImage& out) {
  const TextPalette palette = TextPaletteOf(state);
  ForEachCell(state, [&](int row, int column, const auto& glyph, bool repeat_eighth, const CellInks& inks) {
    DrawCell(out, row, column, glyph, repeat_eighth,
             CellColours{palette.colours[inks.fg], palette.colours[inks.bg], inks.underline});
  });
}

void RenderText(const VideoState& state, IndexedImage& out) {
  ForEachCell(state, [&](int row, int column, const auto& glyph, bool repeat_eighth, const CellInks& inks) {
    DrawCell(out, row, column, glyph, repeat_eighth, inks);
  });
}

// CGA layout: even lines in the first 8 KiB bank, odd lines in the second.
const uint8_t* CgaLine(const VideoState& state, int y) {
  return state.b800.data() + (y & 1) * 0x2000 + (y >> 1) * 80;
}

template <class Sink>
void RenderCga4(const VideoState& state, Sink sink) {
  for (int y = 0; y < 200; ++y) {
    const uint8_t* line = CgaLine(state, y);
    auto pen = sink.At(y);
    for (int x = 0; x < 80; ++x) {
      for (int shift = 6; shift >= 0; shift -= 2) pen.Put((line[x] >> shift) & 3);
    }
  }
}

template <class Sink>
void RenderCga2(const VideoState& state, Sink sink) {
  for (int y = 0; y < 200; ++y) {
    const uint8_t* line = CgaLine(state, y);
    auto pen = sink.At(y);
    for (int x = 0; x < 80; ++x) {
      for (int bit = 7; bit >= 0; --bit) pen.Put((line[x] >> bit) & 1);
    }
  }
}

// Each plane byte spread into eight bytes of 0 or 1, leftmost pixel first in memory order.
struct SpreadTable {
  std::array<std::array<uint8_t, 8>, 256> bytes{};
  SpreadTable() {
    for (int v = 0; v < 256; ++v) {
      for (int x = 0; x < 8; ++x) bytes[v][x] = static_cast<uint8_t>((v >> (7 - x)) & 1);
    }
  }
};

// Eight values at once: each spread byte is 0 or 1 and a value at most 15, so the four planes'
// bytes combine in one 64-bit word without a carry from one dot into the next. Eight dots like
// the eight before (a plain background, most of a screen around a small picture) are those
// values again.
void RenderPlanarIndices(const VideoState& state, int height, const SpreadTable& spread, IndexedImage& out) {
  const int bytes_per_row = state.info->bytes_per_row;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = Row(out, y);
    const size_t base = static_cast<size_t>(y) * bytes_per_row;
    uint32_t last_bytes = 0;
    uint64_t values = 0;  // the values of last_bytes: four zero bytes are eight dots of 0
    for (int xb = 0; xb < bytes_per_row; ++xb) {
      const size_t at = base + static_cast<size_t>(xb);
      const uint32_t bytes = uint32_t{state.planes[0][at]} | uint32_t{state.planes[1][at]} << 8 |
                             uint32_t{state.planes[2][at]} << 16 | uint32_t{state.planes[3][at]} << 24;
      if (bytes != last_bytes) {
        last_bytes = bytes;
        uint64_t plane[4];
        for (int p = 0; p < 4; ++p) std::memcpy(&plane[p], spread.bytes[(bytes >> (8 * p)) & 0xFF].data(), 8);
        values = plane[0] | (plane[1] << 1) | (plane[2] << 2) | (plane[3] << 3);
      }
      std::memcpy(row + 8 * static_cast<size_t>(xb), &values, 8);
    }
  }
}

// Bit n of a pixel value lives in plane n; bit 7 of each byte is the leftmost pixel.
template <class Sink>
void RenderPlanar(const VideoState& state, int height, Sink sink) {
  static const SpreadTable spread;
  const int bytes_per_row = state.info->bytes_per_row;
  if constexpr (std::is_same_v<Sink, IndexSink>) {
    RenderPlanarIndices(state, height, spread, sink.out);
    return;
  }
  for (int y = 0; y < height; ++y) {
    auto pen = sink.At(y);
    const size_t base = static_cast<size_t>(y) * bytes_per_row;
    for (int xb = 0; xb < bytes_per_row; ++xb) {
      const auto& b0 = spread.bytes[state.planes[0][base + xb]];
      const auto& b1 = spread.bytes[state.planes[1][base + xb]];
      const auto& b2 = spread.bytes[state.planes[2][base + xb]];
      const auto& b3 = spread.bytes[state.planes[3][base + xb]];
      // Gathered first: the picture's byte stores could alias the planes and would force reloads.
      uint8_t value[8];
      for (int x = 0; x < 8; ++x) value[x] = static_cast<uint8_t>(b0[x] | (b1[x] << 1) | (b2[x] << 2) | (b3[x] << 3));
      for (int x = 0; x < 8; ++x) pen.Put(value[x]);
    }
  }
}

constexpr int kLinearDots = 320 * 200;

// Mode 13h is drawn at every frame of an animation: each dot is one 4-byte store of its colour
// from a table (the fourth byte is overwritten by the next dot), the last dot on its own.
void RenderLinear(const VideoState& state, RgbImage& out) {
  const auto colours = LinearColours(state);
  std::array<uint32_t, 256> packed;
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = Packed(colours[i]);
  uint8_t* to = out.rgb.data();
  const uint8_t* from = state.linear.data();
  for (int i = 0; i < kLinearDots - 1; ++i, to += 3) std::memcpy(to, &packed[from[i]], 4);
  Pen{to}.Put(colours[from[kLinearDots - 1]]);
}

// The VESA modes: a byte a dot, rows of bytes_per_row, drawn as mode 13h is.
void RenderBanked(const VideoState& state, RgbImage& out) {
  const auto colours = LinearColours(state);
  std::array<uint32_t, 256> packed;
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = Packed(colours[i]);
  const VideoModeInfo& info = *state.info;
  for (int y = 0; y < info.height; ++y) {
    const uint8_t* from = state.svga.data() + size_t(y) * info.bytes_per_row;
    uint8_t* to = Row(out, y);
    for (int x = 0; x < info.width - 1; ++x, to += 3) std::memcpy(to, &packed[from[x]], 4);
    Pen{to}.Put(colours[from[info.width - 1]]);
  }
}

void CopyBankedIndices(const VideoState& state, IndexedImage& out) {
  const VideoModeInfo& info = *state.info;
  for (int y = 0; y < info.height; ++y) {
    std::copy_n(state.svga.data() + size_t(y) * info.bytes_per_row, info.width, Row(out, y));
  }
}

// While the attribute controller's index bit 5 is clear the EGA and VGA show no picture.
bool Blanked(const VideoState& state) {
  return !state.attr.display_enabled && state.display != DisplayClass::Cga && state.display != DisplayClass::Mono;
}

}  // namespace

void RenderDisplay(const VideoState& state, RgbImage& out) {
  // Asked for on every render, not only in text modes, so that a missing font is reported by
  // the first picture whatever the mode.
  SystemFont();
  const VideoModeInfo& info = *state.info;
  if (out.width != info.width || out.height != info.height || out.rgb.size() != size_t{info.width} * info.height * 3) {
    out.Resize(info.width, info.height);
  }
  if (Blanked(state)) {
    std::fill(out.rgb.begin(), out.rgb.end(), uint8_t{0});
    return;
  }
  switch (info.kind) {
    case ModeKind::Text: RenderText(state, out); break;
    case ModeKind::Cga4: RenderCga4(state, RgbSink{out, PixelColours(state)}); break;
    case ModeKind::Cga2: RenderCga2(state, RgbSink{out, PixelColours(state)}); break;
    case ModeKind::Planar: RenderPlanar(state, out.height, RgbSink{out, PixelColours(state)}); break;
    case ModeKind::Linear: RenderLinear(state, out); break;
    case ModeKind::Banked: RenderBanked(state, out); break;
  }
}

void RenderDisplayIndexed(const VideoState& state, IndexedImage& out) {
  SystemFont();
  const VideoModeInfo& info = *state.info;
  if (out.width != info.width || out.height != info.height || out.index.size() != size_t{info.width} * info.height) {
    out.Resize(info.width, info.height);
  }
  out.palette.fill(Rgb{});
  if (Blanked(state)) {
    std::fill(out.index.begin(), out.index.end(), uint8_t{0});
    out.colours = 1;
    return;
  }
  auto take = [&out](const auto& colours, int count) {
    std::copy_n(colours.begin(), count, out.palette.begin());
    out.colours = count;
  };
  switch (info.kind) {
    case ModeKind::Text: {
      const TextPalette palette = TextPaletteOf(state);
      take(palette.colours, palette.count);
      RenderText(state, out);
      break;
    }
    case ModeKind::Cga4:
      take(PixelColours(state), 4);
      RenderCga4(state, IndexSink{out});
      break;
    case ModeKind::Cga2:
      take(PixelColours(state), 2);
      RenderCga2(state, IndexSink{out});
      break;
    case ModeKind::Planar:
      take(PixelColours(state), 16);
      RenderPlanar(state, out.height, IndexSink{out});
      break;
    case ModeKind::Linear:
      take(LinearColours(state), 256);
      std::copy_n(state.linear.begin(), kLinearDots, out.index.begin());
      break;
    case ModeKind::Banked:
      take(LinearColours(state), 256);
      CopyBankedIndices(state, out);
      break;
  }
}

}  // namespace platform
