#pragma once
// Run-length decoding of the picture data, one line at a time through a 4096-byte block
// buffer, and the line loop that sends each decoded line to its screen row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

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
  // During a line: its bytes filled so far. Between lines: how far the last run went past
  // the end of the line, so the next line starts with that many bytes of LastByte.
  int16_t CarryCount = 0;
  uint16_t RowOffset = 0;  // horizontal centring of the last line written, in bytes
};

extern PcxLineState Lines;

// Where the block buffer is filled from: copies up to out.size() bytes into out and returns
// how many arrived. The default reads the open picture file.
using PcxBlockSource = std::function<size_t(std::span<uint8_t> out)>;
// Replaces the source (an empty function restores the picture file).
void SetPcxBlockSource(PcxBlockSource source);

// Whether a line of the header's layout, with the overhang of a run, fits the line buffer.
bool LineFitsBuffer(uint8_t planes, uint16_t bytes_per_line);

// Empties the block buffer and drops any carried run. The line buffer starts as zeros, so
// bytes a short or empty line never reaches show as colour 0, never a previous picture.
void ResetLineReader();
void ReadPcxByte();
void DecodePcxLine();

// Decodes the picture's lines and writes those that reach the screen.
void DrawPcxLines();

}  // namespace pcx
