#pragma once
// The FLC chunk decoders: one frame's data turned into pixels on a picture of the file's own
// size and colours in the VGA DAC. Every decoder reads its data through a bounds-checked reader
// and writes nothing outside the picture it is given, whatever the data say.
#include <cstdint>
#include <span>

namespace flc {

// The picture the frames are decoded onto. Width and Height are the file's; only the top left
// StoredWidth x StoredHeight of it is kept, in rows of StoredWidth bytes from the top (a file
// larger than any screen is shown clipped, and its data still parse on the file's own lines).
// ChangedTop..ChangedBottom is the band of kept rows that changed since the band was last taken
// (equal: none); where RowLeft and RowRight hold an entry a kept row, the dots [RowLeft,
// RowRight) of each row are those that changed (none while RowLeft >= RowRight). Without them
// every row of the band counts as changed whole.
struct Picture {
  std::span<uint8_t> Pixels;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint16_t StoredWidth = 0;
  uint16_t StoredHeight = 0;
  uint16_t ChangedTop = 0;
  uint16_t ChangedBottom = 0;
  std::span<uint16_t> RowLeft;
  std::span<uint16_t> RowRight;

  // The kept part of a row, or an empty span for a row not kept.
  std::span<uint8_t> Row(uint32_t y);
  // Whole rows top..bottom, or the dots [left, right) of row y.
  void MarkChanged(uint32_t top, uint32_t bottom);
  void MarkDots(uint32_t y, size_t left, size_t right);
  void MarkAllChanged() { MarkChanged(0, StoredHeight); }
  // The band and the rows' spans back to none.
  void TakeChanges();

 private:
  void MarkBand(uint32_t top, uint32_t bottom);
};

// Walks the frame's chunks by their sizes; ChunkCount chunks at most.
void DecodeFlcFrame(Picture& picture, uint16_t ChunkCount, std::span<const uint8_t> data);

// COLOR_256: skip/count packets of 8-bit red, green, blue; the DAC keeps the high 6 bits.
void SetPalette256(std::span<const uint8_t> chunk);
// COLOR: the same packets with 6-bit components.
void SetPalette64(std::span<const uint8_t> chunk);
// DELTA_FLC (SS2): a count of lines with packets; per line opcode words (line skip, last byte,
// packet count) and skip/word-literal(+)/word-run(-) packets.
void DecodeDeltaFlc(std::span<const uint8_t> chunk, Picture& picture);
// LC: a first line, a line count, and per line skip/literal(+)/run(-) packets.
void DecodeLineDelta(std::span<const uint8_t> chunk, Picture& picture);
// BYTE_RUN: every line from the top, run(+)/literal(-) packets until the line is full.
void DecodeByteRun(std::span<const uint8_t> chunk, Picture& picture);
// BLACK: every pixel 0.
void FillBlack(Picture& picture);
// COPY: the pixels as they are, row after row.
void CopyPixels(std::span<const uint8_t> chunk, Picture& picture);

}  // namespace flc
