#include "pcx/pcx_writers.h"

#include <algorithm>

#include "pcx/pcx_decoder.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_modes.h"
#include "pcx/pcx_state.h"
#include "platform/port_io.h"
#include "platform/video_memory.h"

namespace pcx {

namespace {

constexpr uint16_t kCgaBankSize = 8192;
constexpr uint16_t kSequencerPort = 0x3C4;
constexpr uint16_t kGraphicsPort = 0x3CE;
// Graphics controller index 5 := 00h: write mode 0, read mode 0.
constexpr uint16_t kWriteMode0 = 0x0005;
// Sequencer index 2 (map mask) := 0Fh: all four planes.
constexpr uint16_t kAllPlanes = 0x0F02;

// Computed wide: a window from -32768 to 32767 is 65536 pixels, which 16 bits cannot hold.
int32_t PictureWidth() { return int32_t{Pcx.Header.XMax} - Pcx.Header.XMin + 1; }

// The mask that keeps the rem leftmost pixels of a byte of bits_per_pixel-bit pixels.
uint8_t LeftPixelsMask(int32_t rem, int32_t bits_per_pixel) {
  return static_cast<uint8_t>(0xFF << (8 - bits_per_pixel * rem));
}

// The line buffer from index from, cut so that no copy reads past its end.
uint32_t LineBytesFrom(int32_t from, int32_t count) {
  if (from < 0 || from >= static_cast<int32_t>(kLineBufferSize) || count <= 0) return 0;
  return static_cast<uint32_t>(std::min<int32_t>(count, static_cast<int32_t>(kLineBufferSize) - from));
}

void MaskLastByte(int32_t from, int32_t bytes, uint8_t mask) {
  const int32_t last = from + bytes - 1;
  if (bytes > 0 && last >= 0 && last < static_cast<int32_t>(kLineBufferSize)) Pcx.Lines.LineBuffer[last] &= mask;
}

// The bytes of a screen row in the mode being shown; 0, and so nothing drawn, for a mode no
// picture is shown in.
int32_t ScreenRowBytes() {
  const PcxMode* mode = FindPcxMode(Pcx.Display.ScreenMode);
  return mode != nullptr ? mode->row_bytes : 0;
}

}  // namespace

void PutCgaLine(uint16_t row) {
  const int32_t width = PictureWidth();
  const int32_t bits = Pcx.Header.BitsPerPixel;
  const int32_t row_bytes = ScreenRowBytes();
  if (width <= 0 || (bits != 1 && bits != 2) || row_bytes == 0) return;
  const int32_t pixels_per_byte = 8 / bits;
  const int32_t edge_mask = pixels_per_byte == 8 ? 7 : 3;
  int32_t bytes = (width + edge_mask) / pixels_per_byte;
  int32_t rem = width & edge_mask;
  if (bytes > row_bytes) {
    bytes = row_bytes;
    rem = 0;
  }
  if (rem != 0) MaskLastByte(0, bytes, LeftPixelsMask(rem, bits));
  Pcx.Lines.RowOffset = static_cast<uint16_t>((row_bytes - bytes) / 2);
  const auto offset = static_cast<uint16_t>((row & 1) * kCgaBankSize + (row >> 1) * row_bytes + Pcx.Lines.RowOffset);
  platform::MoveToVideo(platform::kSegmentB800, offset, Pcx.Lines.LineBuffer.data(), LineBytesFrom(0, bytes));
}

void PutPlanarLine(uint16_t row) {
  platform::PortOutW(kGraphicsPort, kWriteMode0);
  const int32_t width = PictureWidth();
  const int32_t row_bytes = ScreenRowBytes();
  if (width <= 0 || row_bytes == 0) return;
  int32_t bytes = (width + 7) >> 3;
  int32_t rem = width & 7;
  // At the row width, not only above it: a picture that fills the last byte only in part
  // keeps its pixels past the right edge as decoded.
  if (bytes >= row_bytes) {
    bytes = row_bytes;
    rem = 0;
  }
  const uint8_t mask = rem != 0 ? LeftPixelsMask(rem, 1) : 0xFF;
  Pcx.Lines.RowOffset = static_cast<uint16_t>((row_bytes - bytes) / 2);
  const auto offset = static_cast<uint16_t>(row * row_bytes + Pcx.Lines.RowOffset);
  // The adapter has four planes; the mode table lets only four-plane pictures here.
  const int planes = std::min<int>(Pcx.Header.Planes, 4);
  for (int plane = 0; plane < planes; ++plane) {
    const int32_t src = plane * int32_t{Pcx.Header.BytesPerLine};
    MaskLastByte(src, bytes, mask);
    platform::PortOutW(kSequencerPort, static_cast<uint16_t>(((1u << plane) << 8) | 0x02));
    const uint32_t count = LineBytesFrom(src, bytes);
    if (count > 0) platform::MoveToVideo(platform::kSegmentA000, offset, Pcx.Lines.LineBuffer.data() + src, count);
  }
  platform::PortOutW(kSequencerPort, kAllPlanes);
}

void PutMode13Line(uint16_t row) {
  const int32_t row_bytes = ScreenRowBytes();
  const int32_t width = std::min<int32_t>(PictureWidth(), row_bytes);
  if (width <= 0) return;
  Pcx.Lines.RowOffset = static_cast<uint16_t>((row_bytes - width) / 2);
  const auto offset = static_cast<uint16_t>(row * row_bytes + Pcx.Lines.RowOffset);
  platform::MoveToVideo(platform::kSegmentA000, offset, Pcx.Lines.LineBuffer.data(), LineBytesFrom(0, width));
}

}  // namespace pcx
