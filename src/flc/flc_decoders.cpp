#include "flc/flc_decoders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "flc/flc_format.h"
#include "platform/byte_reader.h"
#include "platform/bios.h"

namespace flc {

namespace {

// SS2 opcode words: the top two bits tell them apart.
constexpr uint16_t kOpcodeMask = 0xC000;
constexpr uint16_t kLineSkipOpcode = 0xC000;
constexpr uint16_t kLastByteOpcode = 0x8000;
constexpr uint16_t kUndefinedOpcode = 0x4000;

// The place where the next pixel of a packet goes on one line of the file's width. It may move
// past the line's end (a skip or a run that overshoots); every write is cut to the part of the
// line that is kept, so a packet never spills into the next line or outside the picture.
class LineCursor {
 public:
  LineCursor(std::span<uint8_t> kept, size_t width) : line_(kept.first(std::min(kept.size(), width))), width_(width) {}

  bool Full() const { return pos_ >= width_; }
  void Skip(size_t n) { pos_ += n; }

  void Fill(uint8_t value, size_t n) {
    const size_t fit = Fit(n);
    if (fit > 0) std::memset(line_.data() + pos_, value, fit);
    pos_ += n;
  }

  void Copy(std::span<const uint8_t> bytes) {
    const size_t fit = Fit(bytes.size());
    if (fit > 0) std::memcpy(line_.data() + pos_, bytes.data(), fit);
    pos_ += bytes.size();
  }

 private:
  size_t Fit(size_t n) const { return pos_ < line_.size() ? std::min(n, line_.size() - pos_) : 0; }

  std::span<uint8_t> line_;
  size_t width_;
  size_t pos_ = 0;
};

LineCursor CursorAt(Picture& picture, uint32_t y) {
  picture.MarkChanged(y, y + 1);
  return LineCursor(picture.Row(y), picture.Width);
}

// Both palette chunks: packets of a skip, a count (0: 256) and that many colours; a colour
// only reaches the DAC whole. Each packet's colours go to the DAC in one call of the video BIOS
// (INT 10h AX=1012h, a block of DAC registers), as a DOS player sets a palette; a block that
// runs past entry 255 goes on at entry 0, as the index wraps for FLI.
void SetPalettePackets(std::span<const uint8_t> chunk, int shift) {
  platform::ByteReader reader(chunk);
  const uint16_t packets = reader.U16();
  uint32_t colour = 0;
  std::array<uint8_t, 256 * 3> block;
  for (uint32_t p = 0; p < packets && !reader.Failed(); ++p) {
    colour += reader.U8();
    const uint8_t count_byte = reader.U8();
    if (reader.Failed()) return;
    const uint32_t count = count_byte == 0 ? 256 : count_byte;
    const auto whole = static_cast<uint32_t>(std::min<size_t>(count, reader.Remaining() / 3));
    const auto rgb = reader.Bytes(3 * whole);
    for (size_t i = 0; i < rgb.size(); ++i) block[i] = static_cast<uint8_t>(rgb[i] >> shift);
    if (whole > 0) {
      platform::Registers regs;
      regs.ax = 0x1012;
      regs.bx = static_cast<uint16_t>(colour & 0xFF);
      regs.cx = static_cast<uint16_t>(whole);
      regs.es = block.data();
      platform::Int10(regs);
    }
    if (whole < count) return;
    colour += count;
  }
}

// One LC packet; false when the chunk's data ran out.
bool LineDeltaPacket(platform::ByteReader& reader, LineCursor& cursor) {
  cursor.Skip(reader.U8());
  const int8_t size = reader.S8();
  if (reader.Failed()) return false;
  if (size >= 0) {
    const auto literal = reader.Bytes(static_cast<size_t>(size));
    if (reader.Failed()) return false;
    cursor.Copy(literal);
  } else {
    const uint8_t value = reader.U8();
    if (reader.Failed()) return false;
    cursor.Fill(value, static_cast<size_t>(-size));
  }
  return true;
}

// Copies of the few bytes most packets carry, without the start-up cost a general copy has
// for them: two stores that overlap in the middle cover any length from n / 2 to n.
void CopySmall(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    to[0] = from[0];
  }
}

// n bytes of a word's two bytes in turn, low first (an odd n ends on a low byte), in stores of
// up to 8 bytes; the last store may overlap the one before, with the bytes in the same turn.
void FillWords(uint8_t* to, uint8_t low, uint8_t high, size_t n) {
  constexpr uint64_t kEveryWord = 0x0001000100010001ull;
  const uint64_t from_even = (uint64_t{low} | uint64_t{high} << 8) * kEveryWord;
  const uint64_t from_odd = (uint64_t{high} | uint64_t{low} << 8) * kEveryWord;
  const auto pattern_at = [&](size_t k) { return k % 2 == 0 ? &from_even : &from_odd; };
  if (n >= 8) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8) std::memcpy(to + k, &from_even, 8);
    if (k < n) std::memcpy(to + n - 8, pattern_at(n - 8), 8);
  } else if (n >= 4) {
    std::memcpy(to, &from_even, 4);
    std::memcpy(to + n - 4, pattern_at(n - 4), 4);
  } else if (n >= 2) {
    std::memcpy(to, &from_even, 2);
    if (n == 3) to[2] = low;
  } else if (n == 1) {
    to[0] = low;
  }
}

// The packets of one SS2 line, read straight from the chunk's bytes at `at`: the hot loop of
// playback, where most of a frame's data go. Each packet's bytes are checked to be there before
// they are read, and every write is cut to the kept part of the line, as LineCursor cuts them.
// The dots written are marked as changed. False (at moved to the end) when the chunk's data ran
// out.
bool DeltaFlcLine(std::span<const uint8_t> data, size_t& at, uint32_t packets, Picture& picture, uint32_t y) {
  const std::span<uint8_t> line = picture.Row(y);
  const uint8_t* p = data.data() + at;
  const uint8_t* const end = data.data() + data.size();
  uint8_t* const out = line.data();
  const size_t kept = std::min<size_t>(line.size(), picture.Width);
  size_t x = 0;
  size_t first = kept;  // the dots written: [first, last)
  size_t last = 0;
  const auto wrote = [&](size_t n) {
    first = std::min(first, x);
    last = std::max(last, x + std::min(n, kept - x));
  };
  for (uint32_t i = 0; i < packets; ++i) {
    if (end - p < 2) break;
    x += p[0];
    const auto count = static_cast<int8_t>(p[1]);
    p += 2;
    if (count >= 0) {
      const size_t n = 2 * static_cast<size_t>(count);
      if (static_cast<size_t>(end - p) < n) break;
      if (x < kept) {
        CopySmall(out + x, p, std::min(n, kept - x));
        wrote(n);
      }
      p += n;
      x += n;
    } else {
      if (end - p < 2) break;
      const size_t n = 2 * static_cast<size_t>(-count);
      if (x < kept) {
        FillWords(out + x, p[0], p[1], std::min(n, kept - x));
        wrote(n);
      }
      p += 2;
      x += n;
    }
    if (i + 1 == packets) {
      at = static_cast<size_t>(p - data.data());
      picture.MarkDots(y, first, last);
      return true;
    }
  }
  picture.MarkDots(y, first, last);
  if (packets == 0) return true;
  at = data.size();
  return false;
}

// One BYTE_RUN packet: the signs are the reverse of LC's; a count of 0 still takes its byte.
bool ByteRunPacket(platform::ByteReader& reader, LineCursor& cursor) {
  const int8_t size = reader.S8();
  if (reader.Failed()) return false;
  if (size >= 0) {
    const uint8_t value = reader.U8();
    if (reader.Failed()) return false;
    cursor.Fill(value, static_cast<size_t>(size));
  } else {
    const auto literal = reader.Bytes(static_cast<size_t>(-size));
    if (reader.Failed()) return false;
    cursor.Copy(literal);
  }
  return true;
}

// The SS2 opcodes before a line's packets: line skips move down, a last byte goes to the last
// dot of the current line, and a packet count ends them. False when the data ran out or the
// skips left the picture.
bool ReadLineOpcodes(platform::ByteReader& reader, Picture& picture, uint32_t& y, uint16_t& packets) {
  for (;;) {
    const uint16_t word = reader.U16();
    if (reader.Failed()) return false;
    switch (word & kOpcodeMask) {
      case kLineSkipOpcode:
        y += static_cast<uint16_t>(-static_cast<int16_t>(word));
        if (y >= picture.Height) return false;
        break;
      case kLastByteOpcode:
        // The last dot is Width - 1 of the picture, also on an odd width (not the even line
        // length some decoders pad to).
        if (auto row = picture.Row(y); picture.Width > 0 && row.size() >= picture.Width) {
          row[picture.Width - 1u] = static_cast<uint8_t>(word & 0xFF);
          picture.MarkDots(y, picture.Width - 1u, picture.Width);
        }
        break;
      case kUndefinedOpcode:
        break;  // no writer makes it; passed over as other decoders do
      default:
        packets = word;
        return true;
    }
  }
}

void DecodeChunk(Picture& picture, uint16_t type, std::span<const uint8_t> chunk) {
  switch (type) {
    case FlcColor256: SetPalette256(chunk); break;
    case FlcDeltaFlc: DecodeDeltaFlc(chunk, picture); break;
    case FlcColor64: SetPalette64(chunk); break;
    case FlcLc: DecodeLineDelta(chunk, picture); break;
    case FlcBlack: FillBlack(picture); break;
    case FlcByteRun: DecodeByteRun(chunk, picture); break;
    case FlcCopy: CopyPixels(chunk, picture); break;
    default: break;  // PSTAMP and types of other programs are passed over by their size
  }
}

}  // namespace

std::span<uint8_t> Picture::Row(uint32_t y) {
  if (y >= StoredHeight || (size_t{y} + 1) * StoredWidth > Pixels.size()) return {};
  return Pixels.subspan(size_t{y} * StoredWidth, StoredWidth);
}

void Picture::MarkChanged(uint32_t top, uint32_t bottom) {
  bottom = std::min<uint32_t>(bottom, StoredHeight);
  if (top >= bottom) return;
  for (uint32_t y = top; y < bottom && y < RowLeft.size() && y < RowRight.size(); ++y) {
    RowLeft[y] = 0;
    RowRight[y] = StoredWidth;
  }
  MarkBand(top, bottom);
}

void Picture::MarkDots(uint32_t y, size_t left, size_t right) {
  right = std::min<size_t>(right, StoredWidth);
  if (y >= StoredHeight || left >= right) return;
  if (y < RowLeft.size() && y < RowRight.size()) {
    RowLeft[y] = static_cast<uint16_t>(std::min<size_t>(RowLeft[y], left));
    RowRight[y] = static_cast<uint16_t>(std::max<size_t>(RowRight[y], right));
  }
  MarkBand(y, y + 1);
}

void Picture::TakeChanges() {
  for (uint32_t y = ChangedTop; y < ChangedBottom && y < RowLeft.size() && y < RowRight.size(); ++y) {
    RowLeft[y] = StoredWidth;
    RowRight[y] = 0;
  }
  ChangedTop = ChangedBottom = 0;
}

void Picture::MarkBand(uint32_t top, uint32_t bottom) {
  if (ChangedTop == ChangedBottom) {
    ChangedTop = static_cast<uint16_t>(top);
    ChangedBottom = static_cast<uint16_t>(bottom);
    return;
  }
  ChangedTop = static_cast<uint16_t>(std::min<uint32_t>(ChangedTop, top));
  ChangedBottom = static_cast<uint16_t>(std::max<uint32_t>(ChangedBottom, bottom));
}

void DecodeFlcFrame(Picture& picture, uint16_t ChunkCount, std::span<const uint8_t> data) {
  platform::ByteReader reader(data);
  for (uint32_t i = 0; i < ChunkCount; ++i) {
    // Chunks the frame has no room for are not there.
    if (reader.Remaining() < ChunkHeaderSize) return;
    const size_t start = reader.Tell();
    const uint32_t chunk_size = reader.U32();
    const uint16_t chunk_type = reader.U16();
    // A chunk too small for its own header leaves no place for the next one: the frame ends.
    if (chunk_size < ChunkHeaderSize) return;
    // A chunk that claims more than the frame holds is cut to the frame's end (writers pad
    // chunks to even length past a frame of odd size).
    const size_t size = std::min<size_t>(chunk_size, data.size() - start);
    DecodeChunk(picture, chunk_type, data.subspan(start + ChunkHeaderSize, size - ChunkHeaderSize));
    reader.SeekTo(start + size);
  }
}

void SetPalette256(std::span<const uint8_t> chunk) { SetPalettePackets(chunk, 2); }

void SetPalette64(std::span<const uint8_t> chunk) { SetPalettePackets(chunk, 0); }

void DecodeDeltaFlc(std::span<const uint8_t> chunk, Picture& picture) {
  platform::ByteReader reader(chunk);
  const uint16_t lines = reader.U16();
  uint32_t y = 0;
  for (uint32_t line = 0; line < lines && y < picture.StoredHeight; ++line, ++y) {
    uint16_t packets = 0;
    if (!ReadLineOpcodes(reader, picture, y, packets)) return;
    size_t at = reader.Tell();
    if (!DeltaFlcLine(chunk, at, packets, picture, y)) return;
    reader.SeekTo(at);
  }
}

void DecodeLineDelta(std::span<const uint8_t> chunk, Picture& picture) {
  platform::ByteReader reader(chunk);
  const uint32_t first_line = reader.U16();
  const uint32_t line_count = reader.U16();
  if (reader.Failed()) return;
  // Lines below the kept picture are not there to change.
  const uint32_t end_line = std::min<uint32_t>(first_line + line_count, picture.StoredHeight);
  for (uint32_t y = first_line; y < end_line; ++y) {
    const uint8_t packets = reader.U8();
    if (reader.Failed()) return;
    LineCursor cursor = CursorAt(picture, y);
    for (uint32_t p = 0; p < packets; ++p) {
      if (!LineDeltaPacket(reader, cursor)) return;
    }
  }
}

void DecodeByteRun(std::span<const uint8_t> chunk, Picture& picture) {
  platform::ByteReader reader(chunk);
  for (uint32_t y = 0; y < picture.StoredHeight; ++y) {
    // The packet count of a line is a byte, too small for lines wider than 255 packets: writers
    // fill it with anything, so the line's width tells where its packets end.
    (void)reader.U8();
    if (reader.Failed()) return;
    LineCursor cursor = CursorAt(picture, y);
    while (!cursor.Full()) {
      if (!ByteRunPacket(reader, cursor)) return;
    }
  }
}

void FillBlack(Picture& picture) {
  std::fill(picture.Pixels.begin(), picture.Pixels.end(), uint8_t{0});
  picture.MarkAllChanged();
}

void CopyPixels(std::span<const uint8_t> chunk, Picture& picture) {
  // The chunk holds the file's lines; a chunk shorter than the picture copies the pixels it
  // holds, and the rest stays.
  if (picture.Width == 0) return;
  for (uint32_t y = 0; y < picture.StoredHeight; ++y) {
    const size_t start = size_t{y} * picture.Width;
    if (start >= chunk.size()) return;
    CursorAt(picture, y).Copy(chunk.subspan(start, std::min<size_t>(picture.Width, chunk.size() - start)));
  }
}

}  // namespace flc
