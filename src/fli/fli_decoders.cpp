#include "fli/fli_decoders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/byte_reader.h"
#include "platform/port_io.h"
#include "screen/screen.h"

namespace fli {

namespace {

constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr size_t kLineBytes = screen::ScreenWidth;
constexpr size_t kChunkHeaderSize = sizeof(FliChunkHeader);

// The most dots one packet writes (an FLI_LC run of 128) and the most bytes one packet holds
// (an FLI_LC literal of 127 with its skip and count bytes).
constexpr size_t kMaxPacketDots = 128;
constexpr size_t kMaxPacketBytes = 2 + 127;

// Sixteen dots at a time: the width in which packets are moved. Written with the compiler's
// vector type so that every target gets its own instructions for it.
typedef uint8_t Dots16 __attribute__((vector_size(16)));
constexpr size_t kBlock = sizeof(Dots16);

[[gnu::always_inline]] inline Dots16 LoadBlock(const uint8_t* from) {
  Dots16 block;
  std::memcpy(&block, from, kBlock);
  return block;
}

[[gnu::always_inline]] inline void StoreBlock(uint8_t* to, Dots16 block) { std::memcpy(to, &block, kBlock); }

// The first n (0 to 15) dots of a block stored, and nothing after them: by the widest words
// that fit, the second of a pair overlapping the first.
struct WordStores {
  template <typename Word>
  [[gnu::always_inline]] static void StorePair(uint8_t* to, const uint8_t* from, size_t n) {
    Word first, last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + n - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + n - sizeof last, &last, sizeof last);
  }

  [[gnu::always_inline]] static void StoreFirst(uint8_t* to, Dots16 block, size_t n) {
    const auto* from = reinterpret_cast<const uint8_t*>(&block);
    if (n >= 8) {
      StorePair<uint64_t>(to, from, n);
    } else if (n >= 4) {
      StorePair<uint32_t>(to, from, n);
    } else if (n >= 2) {
      StorePair<uint16_t>(to, from, n);
    } else if (n == 1) {
      *to = *from;
    }
  }
};

#if defined(__x86_64__)
#define RV_MASKED_TARGET __attribute__((target("avx512bw,avx512vl")))
// The same in one masked store, where the processor has one: real packets are mostly a few
// dots of sizes that vary from one to the next, and a store that does not branch on the size
// is then about half again as fast (measured on the corpus in bench/fli_bench).
struct MaskedStores {
  RV_MASKED_TARGET static void StoreFirst(uint8_t* to, Dots16 block, size_t n) {
    _mm_mask_storeu_epi8(to, static_cast<__mmask16>((1u << n) - 1), std::bit_cast<__m128i>(block));
  }
};

bool HasMaskedStores() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has;
}
#endif

// The place where the next pixel of a packet goes. It may move past the page's end (a skip or
// a run that overshoots); every write is cut to the page, so nothing lands outside it. Where a
// whole packet surely fits (HasRoom), it is moved in blocks of sixteen dots without cutting,
// the last block overlapping the one before, and no dot after the packet is touched.
template <typename Stores>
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

  bool HasRoom() const { return pos_ < page_.size() && page_.size() - pos_ >= kMaxPacketDots; }

  // n dots (0 to kMaxPacketDots) of value; only where HasRoom.
  [[gnu::always_inline]] void FillUncut(uint8_t value, size_t n) {
    const Dots16 block = Dots16{} + value;
    uint8_t* to = page_.data() + pos_;
    if (n < kBlock) {
      Stores::StoreFirst(to, block, n);
    } else {
      for (size_t done = 0; done + kBlock < n; done += kBlock) StoreBlock(to + done, block);
      StoreBlock(to + n - kBlock, block);
    }
    pos_ += n;
  }

  // n dots (0 to kMaxPacketDots) from `from`, which holds at least kBlock bytes; only where
  // HasRoom.
  [[gnu::always_inline]] void CopyUncut(const uint8_t* from, size_t n) {
    uint8_t* to = page_.data() + pos_;
    if (n < kBlock) {
      Stores::StoreFirst(to, LoadBlock(from), n);
    } else {
      for (size_t done = 0; done + kBlock < n; done += kBlock) StoreBlock(to + done, LoadBlock(from + done));
      StoreBlock(to + n - kBlock, LoadBlock(from + n - kBlock));
    }
    pos_ += n;
  }

 private:
  size_t Fit(size_t n) const { return pos_ < page_.size() ? std::min(n, page_.size() - pos_) : 0; }

  std::span<uint8_t> page_;
  size_t pos_;
};

// A packet is taken the quick way, its sizes proved once, where the chunk holds a whole packet
// and a block more: every load of a block then stays inside the chunk.
bool HoldsPacket(const platform::ByteReader& reader) { return reader.Remaining() >= kMaxPacketBytes + kBlock; }

// One FLI_LC packet. A packet whose data run out ends the chunk (false): data the chunk does
// not hold are never taken from beyond it.
template <typename Stores>
[[gnu::always_inline]] inline bool LineDeltaPacket(platform::ByteReader& reader, PageCursor<Stores>& cursor) {
  if (HoldsPacket(reader)) {
    const uint8_t* at = reader.Here();
    cursor.Skip(at[0]);
    const int8_t size = static_cast<int8_t>(at[1]);
    const bool literal = size >= 0;
    const size_t n = literal ? static_cast<size_t>(size) : static_cast<size_t>(-size);
    reader.Advance(literal ? 2 + n : 3);
    if (!cursor.HasRoom()) {
      literal ? cursor.Copy({at + 2, n}) : cursor.Fill(at[2], n);
    } else {
      literal ? cursor.CopyUncut(at + 2, n) : cursor.FillUncut(at[2], n);
    }
    return true;
  }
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
template <typename Stores>
[[gnu::always_inline]] inline bool ByteRunPacket(platform::ByteReader& reader, PageCursor<Stores>& cursor) {
  if (HoldsPacket(reader)) {
    const uint8_t* at = reader.Here();
    const int8_t size = static_cast<int8_t>(at[0]);
    const bool run = size >= 0;
    const size_t n = run ? static_cast<size_t>(size) : static_cast<size_t>(-size);
    reader.Advance(run ? 2 : 1 + n);  // a count of 0 still takes its byte
    if (!cursor.HasRoom()) {
      run ? cursor.Fill(at[1], n) : cursor.Copy({at + 1, n});
    } else {
      run ? cursor.FillUncut(at[1], n) : cursor.CopyUncut(at + 1, n);
    }
    return true;
  }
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

// A line's packets from its packet count; false when the chunk's data ran out.
template <typename Stores, bool (*Packet)(platform::ByteReader&, PageCursor<Stores>&)>
[[gnu::always_inline]] inline bool DecodeLine(platform::ByteReader& reader, std::span<uint8_t> page, size_t line) {
  const uint8_t packets = reader.U8();
  if (reader.Failed()) return false;
  PageCursor<Stores> cursor(page, line * kLineBytes);
  for (uint16_t p = 0; p < packets; ++p) {
    if (!Packet(reader, cursor)) return false;
  }
  return true;
}

// The line loops take the reader as their own copy: the page's bytes could be any object to
// the compiler, and a reader they might overwrite would go back to memory at every packet.
template <typename Stores>
[[gnu::always_inline]] inline void LineDeltaLines(platform::ByteReader& reader, std::span<uint8_t> page,
                                                  uint32_t first_line, uint32_t end_line) {
  for (uint32_t line = first_line; line < end_line; ++line) {
    if (!DecodeLine<Stores, LineDeltaPacket<Stores>>(reader, page, line)) return;
  }
}

template <typename Stores>
[[gnu::always_inline]] inline void ByteRunLines(platform::ByteReader& reader, std::span<uint8_t> page, uint16_t lines) {
  for (uint32_t line = 0; line < lines; ++line) {
    if (line * kLineBytes >= page.size()) return;  // no more of the page to draw on
    if (!DecodeLine<Stores, ByteRunPacket<Stores>>(reader, page, line)) return;
  }
}

void LineDeltaLinesByWords(platform::ByteReader reader, std::span<uint8_t> page, uint32_t first_line,
                           uint32_t end_line) {
  LineDeltaLines<WordStores>(reader, page, first_line, end_line);
}

void ByteRunLinesByWords(platform::ByteReader reader, std::span<uint8_t> page, uint16_t lines) {
  ByteRunLines<WordStores>(reader, page, lines);
}

#if defined(__x86_64__)
RV_MASKED_TARGET void LineDeltaLinesMasked(platform::ByteReader reader, std::span<uint8_t> page,
                                           uint32_t first_line, uint32_t end_line) {
  LineDeltaLines<MaskedStores>(reader, page, first_line, end_line);
}

RV_MASKED_TARGET void ByteRunLinesMasked(platform::ByteReader reader, std::span<uint8_t> page, uint16_t lines) {
  ByteRunLines<MaskedStores>(reader, page, lines);
}
#endif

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
#if defined(__x86_64__)
  if (HasMaskedStores()) return LineDeltaLinesMasked(reader, page, first_line, end_line);
#endif
  LineDeltaLinesByWords(reader, page, first_line, end_line);
}

void FillBytes(std::span<uint8_t> page, uint16_t count, uint8_t value) {
  const size_t fit = std::min<size_t>(count, page.size());
  if (fit > 0) std::memset(page.data(), value, fit);
}

void DecodeByteRun(std::span<const uint8_t> chunk, std::span<uint8_t> page, uint16_t lines) {
  platform::ByteReader reader(chunk);
#if defined(__x86_64__)
  if (HasMaskedStores()) return ByteRunLinesMasked(reader, page, lines);
#endif
  ByteRunLinesByWords(reader, page, lines);
}

void CopyWords(std::span<const uint8_t> source, std::span<uint8_t> page, uint16_t words) {
  // A chunk shorter than the picture copies the bytes it holds; the rest of the page stays.
  const size_t bytes = std::min({size_t{words} * 2, source.size(), page.size()});
  if (bytes > 0) std::memcpy(page.data(), source.data(), bytes);
}

}  // namespace fli
