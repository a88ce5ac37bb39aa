#include "pcx/pcx_decoder.h"

#include <algorithm>
#include <cstring>

#include "pcx/pcx_header.h"
#include "pcx/pcx_modes.h"
#include "platform/runtime.h"

namespace pcx {

PcxLineState Lines;

namespace {

// The block read asks for the count, so the end of the file raises no I/O failure here; a
// DOS-level failure stays pending for the close check. Past the end of the data the block
// holds zeros, so lines the file does not hold show colour 0 instead of bytes left over from
// the block before.
void RefillReadBuffer() {
  uint16_t arrived = 0;
  platform::BlockRead(Display.PictureFile, Lines.ReadBuffer.data(), static_cast<uint16_t>(Lines.ReadBuffer.size()),
                      arrived);
  std::fill(Lines.ReadBuffer.begin() + std::min<size_t>(arrived, Lines.ReadBuffer.size()), Lines.ReadBuffer.end(), 0);
  Lines.BufferPos = 0;
}

// Every store into the line buffer goes through here: whatever the header claims, nothing is
// written past the buffer's end.
void FillLineBuffer(int32_t from, int32_t count, uint8_t value) {
  if (from < 0 || count <= 0 || from >= static_cast<int32_t>(kLineBufferSize)) return;
  const int32_t room = static_cast<int32_t>(kLineBufferSize) - from;
  std::memset(Lines.LineBuffer.data() + from, value, static_cast<size_t>(std::min(count, room)));
}

}  // namespace

bool LineFitsBuffer(uint8_t planes, uint16_t bytes_per_line) {
  return uint32_t{planes} * bytes_per_line + kRunOverhang <= kLineBufferSize;
}

void ResetLineReader() {
  Lines.BufferPos = kReadBufferSize;
  Lines.CarryCount = 0;
  Lines.InLine = false;
  Lines.Filled = 0;
  Lines.RunPending = false;
  Lines.RunCount = 0;
  Lines.LastByte = 0;
  Lines.LineBuffer.fill(0);
}

bool DecodeLineFrom(platform::ByteReader& data, int32_t line_length) {
  if (!Lines.InLine) {
    Lines.Filled = Lines.CarryCount;
    if (Lines.Filled > 0) FillLineBuffer(0, Lines.Filled, Lines.LastByte);
    Lines.InLine = true;
  }
  int32_t filled = Lines.Filled;
  while (filled < line_length) {
    if (data.AtEnd()) {
      Lines.Filled = filled;
      return false;
    }
    Lines.LastByte = data.U8();
    if (Lines.RunPending) {
      Lines.RunPending = false;
      FillLineBuffer(filled, Lines.RunCount, Lines.LastByte);
      filled += Lines.RunCount;
    } else if ((Lines.LastByte & 0xC0) == 0xC0) {
      Lines.RunPending = true;
      Lines.RunCount = Lines.LastByte & 0x3F;
    } else {
      if (filled < static_cast<int32_t>(kLineBufferSize)) Lines.LineBuffer[static_cast<size_t>(filled)] = Lines.LastByte;
      filled += 1;
    }
  }
  // A run longer than a whole line (63 over lines of 10) carries over several lines; the
  // count left is at most 62 plus the lines it skips, far inside 16 bits.
  Lines.CarryCount = static_cast<int16_t>(std::clamp<int32_t>(filled - line_length, INT16_MIN, INT16_MAX));
  Lines.InLine = false;
  return true;
}

void DecodePcxLine() {
  // The header check keeps the product well inside 16 bits; it is computed wider all the same
  // so a header that was never checked cannot wrap it.
  const int32_t line_length = int32_t{Header.Planes} * Header.BytesPerLine;
  for (;;) {
    platform::ByteReader block(std::span<const uint8_t>(Lines.ReadBuffer).subspan(Lines.BufferPos));
    const bool whole = DecodeLineFrom(block, line_length);
    Lines.BufferPos = static_cast<uint16_t>(Lines.BufferPos + block.Tell());
    if (whole) return;
    RefillReadBuffer();
  }
}

void DrawPcxLines() {
  const PcxMode* mode = FindPcxMode(Display.ScreenMode);
  if (Header.YMax < Header.YMin || mode == nullptr) return;
  const int32_t first = Header.YMin;
  const int32_t last = std::min<int32_t>(first + Display.LastScreenRow, Header.YMax);
  for (int32_t row = first; row <= last; ++row) {
    // Rows below the screen are never shown, so their lines need not be decoded.
    if (row > Display.LastScreenRow) break;
    DecodePcxLine();
    // Rows above the screen (a negative YMin) are decoded to keep the data in step, not drawn.
    if (row >= 0) mode->write_line(static_cast<uint16_t>(row));
  }
}

}  // namespace pcx
