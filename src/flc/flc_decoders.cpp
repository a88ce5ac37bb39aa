#include "flc/flc_decoders.h"

#include <algorithm>
#include <cstring>

#include "flc/flc_format.h"
#include "platform/byte_reader.h"
#include "platform/port_io.h"

namespace flc {

namespace {

constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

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

  // The two bytes of a word, low first, words times.
  void FillWord(uint8_t low, uint8_t high, size_t words) {
    const size_t fit = Fit(2 * words);
    if (fit > 0) {
      uint8_t* to = line_.data() + pos_;
      for (size_t i = 0; i + 1 < fit; i += 2) {
        to[i] = low;
        to[i + 1] = high;
      }
      if (fit % 2 == 1) to[fit - 1] = low;
    }
    pos_ += 2 * words;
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
// only reaches the DAC whole. The index goes out before every colour, and past 255 only its
// low 8 bits count, so it wraps to 0, as for FLI.
void SetPalettePackets(std::span<const uint8_t> chunk, int shift) {
  platform::ByteReader reader(chunk);
  const uint16_t packets = reader.U16();
  uint32_t colour = 0;
  for (uint32_t p = 0; p < packets && !reader.Failed(); ++p) {
    colour += reader.U8();
    const uint8_t count_byte = reader.U8();
    const uint32_t count = count_byte == 0 ? 256 : count_byte;
    for (uint32_t k = 0; k < count; ++k, ++colour) {
      const auto rgb = reader.Bytes(3);
      if (reader.Failed()) return;
      platform::PortOut(kDacWriteIndexPort, static_cast<uint8_t>(colour & 0xFF));
      for (int c = 0; c < 3; ++c) platform::PortOut(kDacDataPort, static_cast<uint8_t>(rgb[c] >> shift));
    }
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

// One SS2 packet: the counts are of words.
bool DeltaFlcPacket(platform::ByteReader& reader, LineCursor& cursor) {
  cursor.Skip(reader.U8());
  const int8_t size = reader.S8();
  if (reader.Failed()) return false;
  if (size >= 0) {
    const auto literal = reader.Bytes(2 * static_cast<size_t>(size));
    if (reader.Failed()) return false;
    cursor.Copy(literal);
  } else {
    const auto word = reader.Bytes(2);
    if (reader.Failed()) return false;
    cursor.FillWord(word[0], word[1], static_cast<size_t>(-size));
  }
  return true;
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
          picture.MarkChanged(y, y + 1);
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
    LineCursor cursor = CursorAt(picture, y);
    for (uint32_t p = 0; p < packets; ++p) {
      if (!DeltaFlcPacket(reader, cursor)) return;
    }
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
