#pragma once
// Run-length decoding of the picture data, one line at a time: a core over a span of data, fed
// from the picture file through a 4096-byte block buffer, and the line loop that sends each
// decoded line to its screen row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"

namespace pcx {

inline constexpr size_t kReadBufferSize = 4096;
inline constexpr size_t kLineBufferSize = 4002;
// A run starts at most one byte before the line's end and is at most 63 long.
inline constexpr size_t kRunOverhang = 62;

struct PcxLineState {
  std::array<uint8_t, kReadBufferSize> ReadBuffer{};
  uint16_t BufferPos = kReadBufferSize;  // kReadBufferSize: used up, the next read refills
  uint8_t LastByte = 0;
  // One decoded line, its planes one after another, BytesPerLine bytes each.
  std::array<uint8_t, kLineBufferSize> LineBuffer{};
  // How far the last run went past the end of the line, so the next line starts with that
  // many bytes of LastByte.
  int16_t CarryCount = 0;
  // A line whose data ran out in the middle: its bytes filled so far, and a run whose count
  // byte was the last the data held (its value comes first in the data that follows).
  bool InLine = false;
  int32_t Filled = 0;
  bool RunPending = false;
  uint8_t RunCount = 0;
  uint16_t RowOffset = 0;  // horizontal centring of the last line written, in bytes
};

// Whether a line of the header's layout, with the overhang of a run, fits the line buffer.
bool LineFitsBuffer(uint8_t planes, uint16_t bytes_per_line);

// Empties the block buffer and drops any carried run. The line buffer starts as zeros, so
// bytes a short or empty line never reaches show as colour 0, never a previous picture.
void ResetLineReader();

// Decodes run-length data from `data` into the line buffer, for a line of line_length bytes.
// True once the line is whole; false when the data ran out first, with the line's progress
// kept in Lines so that a call with the data that follows goes on where this one stopped.
bool DecodeLineFrom(platform::ByteReader& data, int32_t line_length);
// Decodes the next line of the header's layout from the picture file. Past the end of the
// file the data reads as zeros.
void DecodePcxLine();

// Decodes the picture's lines and writes those that reach the screen.
void DrawPcxLines();

}  // namespace pcx
