/*
 * Builds an FLC animation in memory: pictures and palettes go in, the bytes of a complete file
 * come out. WriteFlc passes its pictures to one FlcWriter, whose AddPicture codes the first in
 * full and later ones as differences from the picture before. The encoders return nothing when
 * there is no change, and the chunk is then left out. Finished frames collect in one byte vector
 * with a list of their starts, from which Finish works out the header. Finish may append a ring
 * frame to that vector, so it belongs once, after the last picture.
 */
#include "tools/flc_writer.h"

#include <algorithm>
#include <stdexcept>

#include "tools/little_endian.h"

namespace flc_writer {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kFrameHeaderSize = 16;
constexpr size_t kChunkHeaderSize = 6;
// BYTE_RUN and SS2 give the sign of the count byte opposite meanings. Here a positive count is a
// run and a negative one a literal; in SS2 a positive count is a literal and a negative one a run.
// The negative side reaches one further, hence 127 against 128 in both pairs.
constexpr size_t kMaxByteRun = 127;
constexpr size_t kMaxByteLiteral = 128;
constexpr size_t kMaxWordLiteral = 127;
constexpr size_t kMaxWordRun = 128;
constexpr size_t kMaxSkipWords = 127;  // a packet's skip is a byte, kept to whole words
// The top two bits of an SS2 opcode word tell its kind: 11 skips lines, 10 sets the last dot, 00
// is a packet count. A skip of 0x4000 is written as 0xC000; one line more would give 0xBFFF and
// read as a last-dot opcode. 0x3FFF is likewise the largest count that leaves both bits clear.
constexpr size_t kMaxLineSkip = 0x4000;
constexpr size_t kMaxLinePackets = 0x3FFF;
constexpr size_t kColourGap = 8;  // unchanged colours up to this gap are sent along

using little_endian::PutU16;
using little_endian::PutU32;
using little_endian::SetU16;
using little_endian::SetU32;

// The encoders walk the rows through bare pointers and check no bounds, so a picture that is too
// small has to be refused before they run.
void CheckPicture(const Picture& picture, const Options& options) {
  if (picture.size() != size_t{options.width} * options.height) {
    throw std::invalid_argument("an FLC picture holds width x height bytes");
  }
}

// The packets of one BYTE_RUN line.
void ByteRunLine(const uint8_t* row, size_t width, std::vector<uint8_t>& out) {
  const size_t count_at = out.size();
  out.push_back(0);
  size_t packets = 0;
  for (size_t x = 0; x < width; ++packets) {
    size_t run = 1;
    while (x + run < width && run < kMaxByteRun && row[x + run] == row[x]) ++run;
    // A run that reaches the end of the line is taken even when it is shorter than three. The row
    // 5 5 7 7 7 becomes the count 2, then FE 05 05 (two literal bytes) and 03 07 (a run of three).
    if (run >= 3 || x + run == width) {
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(row[x]);
      x += run;
      continue;
    }
    size_t literal = 0;
    // The literal ends where three equal bytes begin. It holds at least one byte, because three
    // equal bytes at x itself would have been taken as a run above, so the outer loop moves on.
    while (x + literal < width && literal < kMaxByteLiteral) {
      const size_t at = x + literal;
      if (at + 2 < width && row[at] == row[at + 1] && row[at] == row[at + 2]) break;
      ++literal;
    }
    out.push_back(static_cast<uint8_t>(-static_cast<int>(literal)));
    out.insert(out.end(), row + x, row + x + literal);
    x += literal;
  }
  out[count_at] = static_cast<uint8_t>(packets & 0xFF);  // readers go by the width, not this
}

uint16_t WordAt(const uint8_t* row, size_t word) { return static_cast<uint16_t>(row[2 * word] | (row[2 * word + 1] << 8)); }

// The packets of one SS2 line over its whole words; returns their count.
size_t DeltaLinePackets(const uint8_t* from, const uint8_t* to, size_t words, std::vector<uint8_t>& out) {
  size_t packets = 0;
  size_t cursor = 0;  // the word after the last packet
  for (size_t x = 0; x < words;) {
    if (WordAt(from, x) == WordAt(to, x)) {
      ++x;
      continue;
    }
    // With the cursor at 0 and the next change at word 300, two empty packets move the cursor to
    // 254, and the real packet then skips 46 words, written as 92 bytes.
    while (x - cursor > kMaxSkipWords) {  // a skip too long for a byte: an empty literal on the way
      out.insert(out.end(), {static_cast<uint8_t>(2 * kMaxSkipWords), 0});
      cursor += kMaxSkipWords;
      ++packets;
    }
    out.push_back(static_cast<uint8_t>(2 * (x - cursor)));
    size_t run = 1;
    while (x + run < words && run < kMaxWordRun && WordAt(to, x + run) == WordAt(to, x)) ++run;
    // Runs are judged by the new line alone and may cover words that did not change, since writing
    // them again does no harm. Two equal words already pay: two bytes of data instead of four.
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(-static_cast<int>(run)));
      out.insert(out.end(), {to[2 * x], to[2 * x + 1]});
      x += run;
    } else {
      size_t literal = 1;
      // The literal stops at an unchanged word, which the next skip covers, or where two equal
      // words can start a run.
      while (x + literal < words && literal < kMaxWordLiteral && WordAt(from, x + literal) != WordAt(to, x + literal) &&
             !(x + literal + 1 < words && WordAt(to, x + literal) == WordAt(to, x + literal + 1))) {
        ++literal;
      }
      out.push_back(static_cast<uint8_t>(literal));
      out.insert(out.end(), to + 2 * x, to + 2 * (x + literal));
      x += literal;
    }
    cursor = x;
    ++packets;
  }
  return packets;
}

std::vector<uint8_t> StampChunk() {
  // A 3 x 3 stamp: its height, width and colour translation, then one copy sub-chunk.
  std::vector<uint8_t> data;
  PutU16(data, 3);
  PutU16(data, 3);
  PutU16(data, 1);
  const std::vector<uint8_t> pixels(9, 0x0F);
  const auto copy = ChunkBytes(kCopyChunk, pixels);
  data.insert(data.end(), copy.begin(), copy.end());
  return ChunkBytes(kStampChunk, data);
}

}  // namespace

// The size field counts the six header bytes too, so 5 data bytes give 11. A declared size
// replaces only that field; the data is written in full either way.
std::vector<uint8_t> ChunkBytes(uint16_t type, std::span<const uint8_t> data, std::optional<uint32_t> declared_size) {
  std::vector<uint8_t> out;
  PutU32(out, declared_size.value_or(static_cast<uint32_t>(kChunkHeaderSize + data.size())));
  PutU16(out, type);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A null from makes all 256 colours count as changed, which gives one packet with skip 0 and count
// 0, 772 bytes in all.
std::vector<uint8_t> EncodeColor256(const Palette* from, const Palette& to) {
  auto differs = [&](size_t i) {
    return from == nullptr || !std::equal(to.begin() + 3 * i, to.begin() + 3 * i + 3, from->begin() + 3 * i);
  };
  std::vector<uint8_t> out;
  PutU16(out, 0);
  uint16_t packets = 0;
  size_t next = 0;  // the colour after the last one sent
  for (size_t i = 0; i < 256;) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    // The window moves on with end. If colours 10 and 18 changed, one packet carries 10 to 18; if
    // 10 and 19 did, a second packet starts at 19 with a skip of 8.
    for (size_t k = end; k < 256 && k < end + kColourGap; ++k) {
      if (differs(k)) end = k + 1;
    }
    out.push_back(static_cast<uint8_t>(i - next));
    out.push_back(static_cast<uint8_t>((end - i) & 0xFF));  // 256 is written 0
    out.insert(out.end(), to.begin() + 3 * i, to.begin() + 3 * end);
    ++packets;
    next = i = end;
  }
  if (packets == 0) return {};
  SetU16(out, 0, packets);
  return out;
}

std::vector<uint8_t> EncodeByteRun(const Picture& picture, int width, int height) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) ByteRunLine(picture.data() + size_t(y) * width, size_t(width), out);
  return out;
}

std::vector<uint8_t> EncodeDeltaFlc(const Picture& from, const Picture& to, int width, int height) {
  std::vector<uint8_t> out;
  // Room for the line count, set at the end. It counts coded lines only, not skipped ones.
  PutU16(out, 0);
  size_t lines = 0;
  size_t skipped = 0;
  const size_t w = size_t(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = from.data() + size_t(y) * w;
    const uint8_t* b = to.data() + size_t(y) * w;
    if (std::equal(a, a + w, b)) {
      ++skipped;
      continue;
    }
    // Skips are written only once a changed line follows, so unchanged lines at the bottom cost
    // nothing. Two skipped lines are written as 0xFFFE.
    for (; skipped > 0;) {
      const size_t n = std::min(skipped, kMaxLineSkip);
      PutU16(out, static_cast<uint16_t>(-static_cast<int>(n)));
      skipped -= n;
    }
    // The last dot by the last-byte opcode: on an odd width it is outside every word; on an
    // even one it saves a packet when the dot beside it stayed.
    std::vector<uint8_t> known(a, a + w);
    const bool last_alone = (w & 1) != 0 || (w >= 2 && a[w - 2] == b[w - 2]);
    if (last_alone && a[w - 1] != b[w - 1]) {
      PutU16(out, static_cast<uint16_t>(0x8000 | b[w - 1]));
      // Marks the last dot as already right, so that on an even width the packet coder does not
      // send its word again.
      known[w - 1] = b[w - 1];
    }
    const size_t count_at = out.size();
    // The packet count closes the line's opcodes and is needed even at 0, as when only the last
    // dot changed.
    PutU16(out, 0);
    const size_t packets = DeltaLinePackets(known.data(), b, w / 2, out);
    if (packets > kMaxLinePackets) throw std::invalid_argument("an SS2 line holds at most 16383 packets");
    SetU16(out, count_at, static_cast<uint16_t>(packets));
    ++lines;
  }
  if (lines == 0) return {};
  SetU16(out, 0, static_cast<uint16_t>(lines));
  return out;
}

FlcWriter::FlcWriter(Options options) : options_(options) {}

void FlcWriter::AddFrame(const std::vector<std::vector<uint8_t>>& chunks) {
  // Starts are offsets within frames_, not within the file; Finish adds what comes before. A frame
  // without chunks, from a repeated picture, is still written as a bare 16-byte header and keeps
  // its place in the sequence.
  frame_starts_.push_back(frames_.size());
  size_t size = kFrameHeaderSize;
  for (const auto& c : chunks) size += c.size();
  PutU32(frames_, static_cast<uint32_t>(size));
  PutU16(frames_, kFrameType);
  PutU16(frames_, static_cast<uint16_t>(chunks.size()));
  frames_.insert(frames_.end(), 8, 0);
  for (const auto& c : chunks) frames_.insert(frames_.end(), c.begin(), c.end());
}

void FlcWriter::AddPicture(const Picture& pixels, const Palette& palette) {
  CheckPicture(pixels, options_);
  std::vector<std::vector<uint8_t>> chunks;
  const int w = options_.width, h = options_.height;
  if (!have_picture_) {
    if (options_.stamp_chunk) chunks.push_back(StampChunk());
    chunks.push_back(ChunkBytes(kColor256Chunk, EncodeColor256(nullptr, palette)));
    chunks.push_back(ChunkBytes(kByteRunChunk, EncodeByteRun(pixels, w, h)));
    first_picture_ = pixels;
    first_palette_ = palette;
    have_picture_ = true;
  } else {
    if (const auto colours = EncodeColor256(&current_palette_, palette); !colours.empty()) {
      chunks.push_back(ChunkBytes(kColor256Chunk, colours));
    }
    if (const auto delta = EncodeDeltaFlc(current_picture_, pixels, w, h); !delta.empty()) {
      chunks.push_back(ChunkBytes(kDeltaFlcChunk, delta));
    }
  }
  AddFrame(chunks);
  // Updated only after encoding, which needs the previous picture. AddRawFrame leaves both
  // untouched, so a picture added after a raw frame is coded against the last one given to
  // AddPicture.
  current_picture_ = pixels;
  current_palette_ = palette;
}

// The optional values change only what the frame header claims; the chunks are written as given.
void FlcWriter::AddRawFrame(const std::vector<RawChunk>& chunks, uint16_t frame_type,
                            std::optional<uint16_t> chunk_count, std::optional<uint32_t> frame_size) {
  frame_starts_.push_back(frames_.size());
  std::vector<uint8_t> body;
  for (const auto& c : chunks) {
    const auto bytes = ChunkBytes(c.type, c.data, c.declared_size);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  PutU32(frames_, frame_size.value_or(static_cast<uint32_t>(kFrameHeaderSize + body.size())));
  PutU16(frames_, frame_type);
  PutU16(frames_, chunk_count.value_or(static_cast<uint16_t>(chunks.size())));
  frames_.insert(frames_.end(), 8, 0);
  frames_.insert(frames_.end(), body.begin(), body.end());
}

std::vector<uint8_t> FlcWriter::Finish() {
  // Taken before the ring frame is added, so the header's count leaves that frame out.
  const size_t frame_count = frame_starts_.size();
  if (options_.ring_frame && have_picture_) {
    std::vector<std::vector<uint8_t>> chunks;
    if (const auto colours = EncodeColor256(&current_palette_, first_palette_); !colours.empty()) {
      chunks.push_back(ChunkBytes(kColor256Chunk, colours));
    }
    // The ring frame leads from the last picture back to the first, so a loop can go on from the
    // second frame.
    if (const auto delta = EncodeDeltaFlc(current_picture_, first_picture_, options_.width, options_.height);
        !delta.empty()) {
      chunks.push_back(ChunkBytes(kDeltaFlcChunk, delta));
    }
    AddFrame(chunks);
  }
  std::vector<uint8_t> prefix;
  if (options_.prefix_chunk) {
    PutU32(prefix, 16 + 8);
    PutU16(prefix, kPrefixType);
    PutU16(prefix, 0);
    prefix.insert(prefix.end(), 16, 0);
  }
  std::vector<uint8_t> out;
  PutU32(out, 0);
  PutU16(out, options_.magic);
  PutU16(out, options_.frame_count.value_or(static_cast<uint16_t>(frame_count)));
  PutU16(out, options_.width);
  PutU16(out, options_.height);
  PutU16(out, options_.depth);
  PutU16(out, 3);  // finished, looped
  PutU32(out, options_.speed_ms);
  out.resize(38, 0);
  PutU16(out, 1);  // square dots
  PutU16(out, 1);
  out.resize(80, 0);
  const size_t base = kHeaderSize + prefix.size();
  uint32_t frame1 = 0, frame2 = 0;
  if (options_.offsets == FrameOffsets::Right) {
    // The frames follow the 128-byte header and the prefix, which is 24 bytes if present: the
    // first frame then starts at 152. With a single frame and no ring, the second offset is the
    // end of the file.
    frame1 = static_cast<uint32_t>(base + (frame_starts_.empty() ? 0 : frame_starts_[0]));
    frame2 = static_cast<uint32_t>(base + (frame_starts_.size() > 1 ? frame_starts_[1] : frames_.size()));
  } else if (options_.offsets == FrameOffsets::Wrong) {
    frame1 = 7;
    frame2 = 0xFFFFFF00u;
  }
  PutU32(out, frame1);
  PutU32(out, frame2);
  out.resize(kHeaderSize, 0);
  out.insert(out.end(), prefix.begin(), prefix.end());
  out.insert(out.end(), frames_.begin(), frames_.end());
  // The total size is known only now and replaces the 0 written first.
  SetU32(out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> WriteFlc(const std::vector<PictureFrame>& pictures, const Options& options) {
  FlcWriter writer(options);
  for (const auto& p : pictures) writer.AddPicture(p.pixels, p.palette);
  return writer.Finish();
}

Palette RampPalette() {
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<uint8_t>(i);
    palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
    palette[3 * i + 2] = static_cast<uint8_t>((i * 7) & 0xFF);
  }
  return palette;
}

Picture BlankPicture(int width, int height, uint8_t value) { return Picture(size_t(width) * height, value); }

}  // namespace flc_writer
