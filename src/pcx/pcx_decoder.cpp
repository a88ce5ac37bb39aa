#include "pcx/pcx_decoder.h"

#include <algorithm>
#include <cstring>

#include "pcx/pcx_header.h"
#include "pcx/pcx_modes.h"
#include "pcx/pcx_state.h"
#include "platform/runtime.h"

namespace pcx {

namespace {

// The block read asks for the count, so the end of the file raises no I/O failure here; a
// DOS-level failure stays pending for the close check. Past the end of the data the block
// holds zeros, so lines the file does not hold show colour 0 instead of bytes left over from
// the block before.
void RefillReadBuffer() {
  uint16_t arrived = 0;
  auto& buffer = Pcx.Lines.ReadBuffer;
  platform::BlockRead(Pcx.Display.PictureFile, buffer.data(), static_cast<uint16_t>(buffer.size()), arrived);
  std::fill(buffer.begin() + std::min<size_t>(arrived, buffer.size()), buffer.end(), 0);
  Pcx.Lines.BufferPos = 0;
}

// Every store into the line buffer goes through here: whatever the header claims, nothing is
// written past the buffer's end.
void FillLineBuffer(int32_t from, int32_t count, uint8_t value) {
  if (from < 0 || count <= 0 || from >= static_cast<int32_t>(kLineBufferSize)) return;
  const int32_t room = static_cast<int32_t>(kLineBufferSize) - from;
  std::memset(Pcx.Lines.LineBuffer.data() + from, value, static_cast<size_t>(std::min(count, room)));
}

}  // namespace

bool LineFitsBuffer(uint8_t planes, uint16_t bytes_per_line) {
  return uint32_t{planes} * bytes_per_line + kRunOverhang <= kLineBufferSize;
}

void ResetLineReader() {
  Pcx.Lines.BufferPos = kReadBufferSize;
  Pcx.Lines.CarryCount = 0;
  Pcx.Lines.InLine = false;
  Pcx.Lines.Filled = 0;
  Pcx.Lines.RunPending = false;
  Pcx.Lines.RunCount = 0;
  Pcx.Lines.LastByte = 0;
  Pcx.Lines.LineBuffer.fill(0);
}

bool DecodeLineFrom(platform::ByteReader& data, int32_t line_length) {
  if (!Pcx.Lines.InLine) {
    Pcx.Lines.Filled = Pcx.Lines.CarryCount;
    if (Pcx.Lines.Filled > 0) FillLineBuffer(0, Pcx.Lines.Filled, Pcx.Lines.LastByte);
    Pcx.Lines.InLine = true;
  }
  int32_t filled = Pcx.Lines.Filled;
  while (filled < line_length) {
    if (data.AtEnd()) {
      Pcx.Lines.Filled = filled;
      return false;
    }
    Pcx.Lines.LastByte = data.U8();
    if (Pcx.Lines.RunPending) {
      Pcx.Lines.RunPending = false;
      FillLineBuffer(filled, Pcx.Lines.RunCount, Pcx.Lines.LastByte);
      filled += Pcx.Lines.RunCount;
    } else if ((Pcx.Lines.LastByte & 0xC0) == 0xC0) {
      Pcx.Lines.RunPending = true;
      Pcx.Lines.RunCount = Pcx.Lines.LastByte & 0x3F;
    } else {
      if (filled < static_cast<int32_t>(kLineBufferSize)) {
        Pcx.Lines.LineBuffer[static_cast<size_t>(filled)] = Pcx.Lines.LastByte;
      }
      filled += 1;
    }
  }
  // A run longer than a whole line (63 over lines of 10) carries over several lines; the
  // count left is at most 62 plus the lines it skips, far inside 16 bits.
  Pcx.Lines.CarryCount = static_cast<int16_t>(std::clamp<int32_t>(filled - line_length, INT16_MIN, INT16_MAX));
  Pcx.Lines.InLine = false;
  return true;
}

void DecodePcxLine() {
  // The header check keeps the product well inside 16 bits; it is computed wider all the same
  // so a header that was never checked cannot wrap it.
  const int32_t line_length = int32_t{Pcx.Header.Planes} * Pcx.Header.BytesPerLine;
  for (;;) {
    platform::ByteReader block(std::span<const uint8_t>(Pcx.Lines.ReadBuffer).subspan(Pcx.Lines.BufferPos));
    const bool whole = DecodeLineFrom(block, line_length);
    Pcx.Lines.BufferPos = static_cast<uint16_t>(Pcx.Lines.BufferPos + block.Tell());
    if (whole) return;
    RefillReadBuffer();
  }
}

void DrawPcxLines() {
  const PcxMode* mode = FindPcxMode(Pcx.Display.ScreenMode);
  if (Pcx.Header.YMax < Pcx.Header.YMin || mode == nullptr) return;
  const int32_t first = Pcx.Header.YMin;
  const int32_t last = std::min<int32_t>(first + Pcx.Display.LastScreenRow, Pcx.Header.YMax);
  for (int32_t row = first; row <= last; ++row) {
    // Rows below the screen are never shown, so their lines need not be decoded.
    if (row > Pcx.Display.LastScreenRow) break;
    DecodePcxLine();
    // Rows above the screen (a negative YMin) are decoded to keep the data in step, not drawn.
    if (row >= 0) mode->write_line(static_cast<uint16_t>(row));
  }
}

}  // namespace pcx
