#include "fli/fli_decoders.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"
#include "platform/port_io.h"
#include "screen/screen.h"

namespace fli {

namespace {

constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr size_t kLineBytes = screen::ScreenWidth;
constexpr size_t kChunkHeaderSize = sizeof(FliChunkHeader);

// The place where the next pixel of a packet goes. It may move past the page's end (a skip or
// a run that overshoots); every write is cut to the page, so nothing lands outside it.
class PageCursor {
 public:
  PageCursor(std::span<uint8_t> page, size_t start) : page_(page), pos_(start) {}

  void Skip(size_t n) { pos_ += n; }

  void Fill(uint8_t value, size_t n) {
    const size_t fit = Fit(n);
    if (fit > 0) std::memset(page_.data() + pos_, value, fit);
    pos_ += n;
  }

  void Copy(std::span<const uint8_t> bytes) {
    const size_t fit = Fit(bytes.size());
    if (fit > 0) std::memcpy(page_.data() + pos_, bytes.data(), fit);
    pos_ += bytes.size();
  }

 private:
  size_t Fit(size_t n) const { return pos_ < page_.size() ? std::min(n, page_.size() - pos_) : 0; }

  std::span<uint8_t> page_;
  size_t pos_;
};

// One FLI_LC packet. A packet whose data run out ends the chunk (false): data the chunk does
// not hold are never taken from beyond it.
bool LineDeltaPacket(platform::ByteReader& reader, PageCursor& cursor) {
  const uint8_t skip = reader.U8();
  const int8_t size = reader.S8();
  if (reader.Failed()) return false;
  cursor.Skip(skip);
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

// One FLI_BRUN packet: the signs are the reverse of FLI_LC's.
bool ByteRunPacket(platform::ByteReader& reader, PageCursor& cursor) {
  const int8_t size = reader.S8();
  if (reader.Failed()) return false;
  if (size >= 0) {
    const uint8_t value = reader.U8();  // a count of 0 still takes its byte
    if (reader.Failed()) return false;
    cursor.Fill(value, static_cast<size_t>(size));
  } else {
    const auto literal = reader.Bytes(static_cast<size_t>(-size));
    if (reader.Failed()) return false;
    cursor.Copy(literal);
  }
  return true;
}

using PacketDecoder = bool (*)(platform::ByteReader&, PageCursor&);

// A line's packets from its packet count; false when the chunk's data ran out.
bool DecodeLine(platform::ByteReader& reader, std::span<uint8_t> page, size_t line, PacketDecoder packet) {
  const uint8_t packets = reader.U8();
  if (reader.Failed()) return false;
  PageCursor cursor(page, line * kLineBytes);
  for (uint16_t p = 0; p < packets; ++p) {
    if (!packet(reader, cursor)) return false;
  }
  return true;
}

void DecodeChunk(std::span<uint8_t> page, uint16_t type, std::span<const uint8_t> chunk) {
  switch (type) {
    case FliColor:
      SetPalettePackets(chunk);
      break;
    case FliLc:
      DecodeLineDelta(chunk, page);
      break;
    case FliBlack:
      FillBytes(page, static_cast<uint16_t>(screen::ScreenPageSize), 0);
      break;
    case FliBrun:
      DecodeByteRun(chunk, page, screen::ScreenHeight);
      break;
    case FliCopy:
      CopyWords(chunk, page, static_cast<uint16_t>(screen::ScreenPageSize / 2));
      break;
    default:
      break;  // other chunk types are passed over by their size
  }
}

}  // namespace

void DecodeFliFrame(std::span<uint8_t> page, const FliFrameHeader& frame, std::span<const uint8_t> data) {
  screen::WaitRetrace();
  platform::ByteReader reader(data);
  for (uint32_t i = 0; i < frame.ChunkCount; ++i) {
    // Chunks the frame has no room for are not there: a ChunkCount larger than the data is
    // taken as the data's end.
    if (reader.Remaining() < kChunkHeaderSize) return;
    const size_t start = reader.Tell();
    FliChunkHeader header;
    header.ChunkSize = reader.U32();
    header.ChunkType = reader.U16();
    // A chunk too small to hold its own header gives no place for the next chunk: the rest
    // of the frame cannot be found, so the frame ends here.
    if (header.ChunkSize < kChunkHeaderSize) return;
    // A chunk that claims more than the frame holds is cut to the frame's end: writers pad a
    // chunk to even length past a frame of odd size, and the packets still fit.
    const size_t size = std::min<size_t>(header.ChunkSize, data.size() - start);
    DecodeChunk(page, header.ChunkType, data.subspan(start + kChunkHeaderSize, size - kChunkHeaderSize));
    reader.SeekTo(start + size);
  }
}

void SetPalettePackets(std::span<const uint8_t> chunk) {
  platform::ByteReader reader(chunk);
  const uint16_t packets = reader.U16();
  uint32_t colour = 0;
  for (uint32_t p = 0; p < packets && !reader.Failed(); ++p) {
    colour += reader.U8();
    const uint8_t count_byte = reader.U8();
    const uint32_t count = count_byte == 0 ? 256 : count_byte;
    for (uint32_t k = 0; k < count; ++k) {
      // A colour only reaches the DAC whole: a chunk ending inside a triple stops before it.
      const auto rgb = reader.Bytes(3);
      if (reader.Failed()) return;
      // The index goes out before every colour, the DAC's own advance is not relied on; past
      // 255 only its low 8 bits count, so it wraps to 0.
      platform::PortOut(kDacWriteIndexPort, static_cast<uint8_t>(colour & 0xFF));
      platform::PortOut(kDacDataPort, rgb[0]);
      platform::PortOut(kDacDataPort, rgb[1]);
      platform::PortOut(kDacDataPort, rgb[2]);
      ++colour;
    }
  }
}

void DecodeLineDelta(std::span<const uint8_t> chunk, std::span<uint8_t> page) {
  platform::ByteReader reader(chunk);
  const uint32_t first_line = reader.U16();
  const uint32_t line_count = reader.U16();
  if (reader.Failed()) return;
  // Lines below the screen's last one are not there to change, so a first line or a count
  // that leads past line 199 stops at it; a count of 0 changes no line.
  const uint32_t end_line = std::min<uint32_t>(first_line + line_count, screen::ScreenHeight);
  for (uint32_t line = first_line; line < end_line; ++line) {
    if (!DecodeLine(reader, page, line, LineDeltaPacket)) return;
  }
}

void FillBytes(std::span<uint8_t> page, uint16_t count, uint8_t value) {
  const size_t fit = std::min<size_t>(count, page.size());
  if (fit > 0) std::memset(page.data(), value, fit);
}

void DecodeByteRun(std::span<const uint8_t> chunk, std::span<uint8_t> page, uint16_t lines) {
  platform::ByteReader reader(chunk);
  for (uint32_t line = 0; line < lines; ++line) {
    if (line * kLineBytes >= page.size()) return;  // no more of the page to draw on
    if (!DecodeLine(reader, page, line, ByteRunPacket)) return;
  }
}

void CopyWords(std::span<const uint8_t> source, std::span<uint8_t> page, uint16_t words) {
  // A chunk shorter than the picture copies the bytes it holds; the rest of the page stays.
  const size_t bytes = std::min({size_t{words} * 2, source.size(), page.size()});
  if (bytes > 0) std::memcpy(page.data(), source.data(), bytes);
}

}  // namespace fli
