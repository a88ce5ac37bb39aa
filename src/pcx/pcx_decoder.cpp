#include "pcx/pcx_decoder.h"

#include <algorithm>
#include <cstring>

#include "pcx/pcx_header.h"
#include "pcx/pcx_writers.h"
#include "platform/runtime.h"

namespace pcx {

PcxLineState Lines;

namespace {

PcxBlockSource g_block_source;

// The block read asks for the count, so the end of the file raises no I/O failure here; a
// DOS-level failure stays pending for the close check.
size_t ReadBlockFromPictureFile(std::span<uint8_t> out) {
  uint16_t arrived = 0;
  platform::BlockRead(Display.PictureFile, out.data(), static_cast<uint16_t>(out.size()), arrived);
  return std::min<size_t>(arrived, out.size());
}

void RefillReadBuffer() {
  std::span<uint8_t> buffer(Lines.ReadBuffer);
  const size_t arrived = g_block_source ? g_block_source(buffer) : ReadBlockFromPictureFile(buffer);
  // Past the end of the data the reader hands out zeros, so lines the file does not hold show
  // colour 0 instead of bytes left over from the block before.
  std::fill(buffer.begin() + static_cast<ptrdiff_t>(std::min(arrived, buffer.size())), buffer.end(), 0);
  Lines.BufferPos = 0;
}

// Every store into the line buffer goes through here: whatever the header claims, nothing is
// written past the buffer's end.
void FillLineBuffer(int32_t from, int32_t count, uint8_t value) {
  if (from < 0 || count <= 0 || from >= static_cast<int32_t>(kLineBufferSize)) return;
  const int32_t room = static_cast<int32_t>(kLineBufferSize) - from;
  std::memset(Lines.LineBuffer.data() + from, value, static_cast<size_t>(std::min(count, room)));
}

void PutLine(int32_t row) {
  const auto screen_row = static_cast<uint16_t>(row);
  switch (Display.ScreenMode) {
    case 0x0D:
    case 0x0E:
    case 0x10:
    case 0x12:
      PutPlanarLine(screen_row);
      break;
    case 0x13:
      PutMode13Line(screen_row);
      break;
    default:
      PutCgaLine(screen_row);
      break;
  }
}

}  // namespace

void SetPcxBlockSource(PcxBlockSource source) { g_block_source = std::move(source); }

bool LineFitsBuffer(uint8_t planes, uint16_t bytes_per_line) {
  return uint32_t{planes} * bytes_per_line + kRunOverhang <= kLineBufferSize;
}

void ResetLineReader() {
  Lines.BufferPos = kReadBufferSize;
  Lines.CarryCount = 0;
  Lines.LastByte = 0;
  Lines.LineBuffer.fill(0);
}

void ReadPcxByte() {
  if (Lines.BufferPos >= kReadBufferSize) RefillReadBuffer();
  Lines.LastByte = Lines.ReadBuffer[Lines.BufferPos];
  ++Lines.BufferPos;
}

void DecodePcxLine() {
  // The header check keeps the product well inside 16 bits; it is computed wider all the same
  // so a header that was never checked cannot wrap it.
  const int32_t line_length = int32_t{Header.Planes} * Header.BytesPerLine;
  int32_t filled = Lines.CarryCount;
  if (filled > 0) FillLineBuffer(0, filled, Lines.LastByte);
  while (filled < line_length) {
    ReadPcxByte();
    if ((Lines.LastByte & 0xC0) == 0xC0) {
      const int32_t count = Lines.LastByte & 0x3F;
      ReadPcxByte();
      FillLineBuffer(filled, count, Lines.LastByte);
      filled += count;
    } else {
      if (filled < static_cast<int32_t>(kLineBufferSize)) Lines.LineBuffer[static_cast<size_t>(filled)] = Lines.LastByte;
      filled += 1;
    }
  }
  // A run longer than a whole line (63 over lines of 10) carries over several lines; the
  // count left is at most 62 plus the lines it skips, far inside 16 bits.
  Lines.CarryCount = static_cast<int16_t>(std::clamp<int32_t>(filled - line_length, INT16_MIN, INT16_MAX));
}

void DrawPcxLines() {
  if (Header.YMax < Header.YMin) return;
  const int32_t first = Header.YMin;
  const int32_t last = std::min<int32_t>(first + Display.LastScreenRow, Header.YMax);
  for (int32_t row = first; row <= last; ++row) {
    // Rows below the screen are never shown, so their lines need not be decoded.
    if (row > Display.LastScreenRow) break;
    DecodePcxLine();
    // Rows above the screen (a negative YMin) are decoded to keep the data in step, not drawn.
    if (row >= 0) PutLine(row);
  }
}

}  // namespace pcx
