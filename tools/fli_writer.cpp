/*
 * Turns pictures, palettes and sound payloads into the bytes of an FLI file, built up in memory.
 * Row helpers make the packets of one line, the Encode functions join them into chunk data, and
 * ChunkBytes and FrameBytes put the headers on. FliWriter appends each finished frame to frames_
 * in call order; it keeps the last picture and palette to code changes against, and the first ones
 * for the ring frame. Finish has to come last, since it adds the ring frame and then puts the file
 * header in front.
 */
#include "tools/fli_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "tools/little_endian.h"

namespace fli_writer {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kFrameHeaderSize = 16;
constexpr size_t kChunkHeaderSize = 6;
constexpr size_t kMaxLinePackets = 255;
// The sign of a count means opposite things in the two chunk kinds, so their limits are swapped
// and can't be shared: a signed byte reaches 127 upwards but -128 downwards.
constexpr size_t kMaxLiteral = 127;       // FLI_LC: a positive signed count
constexpr size_t kMaxRun = 128;           // FLI_LC: a negative signed count
constexpr size_t kMaxByteRunLiteral = 128;  // FLI_BRUN: a negative signed count
constexpr size_t kMaxByteRun = 127;         // FLI_BRUN: a positive signed count
constexpr size_t kMaxSkip = 255;
// A run of this many equal bytes is cheaper as a run packet than inside a literal.
constexpr size_t kMinRun = 3;
// Unchanged pixels up to this gap are cheaper copied along than skipped with a new packet.
constexpr size_t kMaxBridgedGap = 2;

using little_endian::PutU16;
using little_endian::PutU32;
using little_endian::SetU16;
using little_endian::SetU32;

// The encoders step through rows of 320 by pointer with no bounds check, so a picture of another
// size has to be turned away before they run.
void CheckPicture(const Picture& picture) {
  if (picture.size() != kPictureSize) throw std::invalid_argument("an FLI picture is 320x200 = 64000 bytes");
}

bool AllZero(const Picture& picture) {
  return std::all_of(picture.begin(), picture.end(), [](uint8_t b) { return b == 0; });
}

// Counts the equal bytes from at, stopping at end or at limit; needs at < end, and gives at least
// 1. Callers that just ask whether a run is worth a packet pass kMinRun as the limit, so the scan
// ends after three bytes.
size_t RunLength(const uint8_t* row, size_t at, size_t end, size_t limit) {
  size_t n = 1;
  while (at + n < end && n < limit && row[at + n] == row[at]) ++n;
  return n;
}

// The packets of one line, as bytes, with their count.
struct LinePackets {
  std::vector<uint8_t> bytes;
  // Written by the callers as the single byte before the packets. Kept wider here so that a count
  // above 255 can be noticed before it is narrowed.
  size_t count = 0;
};

// FLI_LC packets for the stretch [begin, end) of a changed region; the first packet carries
// the skip that leads to it.
void LineDeltaStretch(const uint8_t* row, size_t begin, size_t end, size_t skip, bool fast, LinePackets& out) {
  size_t x = begin;
  while (x < end) {
    const size_t run = fast ? 1 : RunLength(row, x, end, kMaxRun);
    out.bytes.push_back(static_cast<uint8_t>(skip));
    // Later packets of the stretch follow on directly, so they carry a skip of 0.
    skip = 0;
    ++out.count;
    if (run >= kMinRun) {
      // The negative count marks a run: 5 equal pixels give 0xFB and one value byte, 128 give
      // 0x80.
      out.bytes.push_back(static_cast<uint8_t>(-static_cast<int>(run)));
      out.bytes.push_back(row[x]);
      x += run;
      continue;
    }
    // The literal stops where a run of three begins, so the next turn can code that as a run. It
    // takes at least one pixel, because a run at x itself was ruled out above; this keeps the
    // outer loop moving.
    size_t n = 0;
    while (x + n < end && n < kMaxLiteral && (fast || RunLength(row, x + n, end, kMinRun) < kMinRun)) ++n;
    out.bytes.push_back(static_cast<uint8_t>(n));
    out.bytes.insert(out.bytes.end(), row + x, row + x + n);
    x += n;
  }
}

// Splits a line into changed regions and leaves their coding to LineDeltaStretch. x stands just
// past the last region coded, and skips are counted from there. Two equal rows give no packets,
// and an unchanged tail of the line is left uncoded.
LinePackets LineDeltaPackets(const uint8_t* from, const uint8_t* to, bool fast) {
  LinePackets out;
  size_t x = 0;
  while (true) {
    size_t first = x;
    while (first < kWidth && from[first] == to[first]) ++first;
    if (first == kWidth) break;
    size_t skip = first - x;
    // A skip of 300 becomes a pure skip of 255, then 45 in the first real packet. Exactly 255
    // still fits that packet.
    while (skip > kMaxSkip) {  // a pure skip: count 0 takes no data
      out.bytes.push_back(static_cast<uint8_t>(kMaxSkip));
      out.bytes.push_back(0);
      ++out.count;
      skip -= kMaxSkip;
    }
    // The changed region, with short unchanged gaps taken along.
    size_t end = first + 1;
    while (end < kWidth) {
      size_t gap = 0;
      while (end + gap < kWidth && from[end + gap] == to[end + gap]) ++gap;
      // With changes at 10 and 13 the gap is 2, so end moves from 11 to 14 and one stretch covers
      // both. With changes at 10 and 14 the gap is 3, so the region ends at 11 and the next one
      // starts with a skip of 3.
      if (end + gap == kWidth || gap > kMaxBridgedGap) break;
      end += gap + 1;
    }
    LineDeltaStretch(to, first, end, skip, fast, out);
    x = end;
  }
  return out;
}

// A line too busy for 255 packets: one literal stretch over all its changes.
LinePackets WholeLineDelta(const uint8_t* from, const uint8_t* to) {
  size_t first = 0;
  while (from[first] == to[first]) ++first;
  size_t last = kWidth - 1;
  while (from[last] == to[last]) --last;
  LinePackets out;
  size_t skip = first;
  while (skip > kMaxSkip) {
    out.bytes.insert(out.bytes.end(), {static_cast<uint8_t>(kMaxSkip), 0});
    ++out.count;
    skip -= kMaxSkip;
  }
  LineDeltaStretch(to, first, last + 1, skip, true, out);
  return out;
}

LinePackets ByteRunPackets(const uint8_t* row) {
  LinePackets out;
  size_t x = 0;
  while (x < kWidth) {
    const size_t run = RunLength(row, x, kWidth, kMaxByteRun);
    ++out.count;
    // One or two equal pixels at the very end of the row go out as a run too, since no literal
    // could follow to take them in.
    if (run >= kMinRun || x + run == kWidth) {
      out.bytes.push_back(static_cast<uint8_t>(run));
      out.bytes.push_back(row[x]);
      x += run;
      continue;
    }
    size_t n = 0;
    while (x + n < kWidth && n < kMaxByteRunLiteral && RunLength(row, x + n, kWidth, kMinRun) < kMinRun) ++n;
    if (n == 0) n = 1;
    out.bytes.push_back(static_cast<uint8_t>(-static_cast<int>(n)));
    out.bytes.insert(out.bytes.end(), row + x, row + x + n);
    x += n;
  }
  return out;
}

// Joins the chunks behind a 16-byte header. The header is reserved first and filled in last,
// because its size field counts the whole frame, header included; bytes 8 to 15 stay 0. The
// optional values change just the header fields, not the data.
std::vector<uint8_t> FrameBytes(uint16_t frame_type, const std::vector<std::vector<uint8_t>>& chunks,
                                std::optional<uint16_t> chunk_count = std::nullopt,
                                std::optional<uint32_t> frame_size = std::nullopt) {
  std::vector<uint8_t> out(kFrameHeaderSize, 0);
  for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  SetU32(out, 0, frame_size.value_or(static_cast<uint32_t>(out.size())));
  SetU16(out, 4, frame_type);
  SetU16(out, 6, chunk_count.value_or(static_cast<uint16_t>(chunks.size())));
  return out;
}

}  // namespace

std::vector<uint8_t> ChunkBytes(uint16_t type, std::span<const uint8_t> data, std::optional<uint32_t> declared_size) {
  std::vector<uint8_t> out;
  out.reserve(kChunkHeaderSize + data.size());
  // The size counts the chunk's own header, so a chunk without data, such as FLI_BLACK, says 6.
  PutU32(out, declared_size.value_or(static_cast<uint32_t>(kChunkHeaderSize + data.size())));
  PutU16(out, type);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Each stretch of changed colours becomes one packet: skip, count, then three bytes per colour,
// copied unscaled. If colours 5 to 7 and 10 differ, the packets are skip 5 count 3, then skip 2
// count 1, the second skip being counted from colour 8.
std::vector<uint8_t> EncodeColor(const Palette* from, const Palette& to) {
  std::vector<uint8_t> out(2, 0);
  uint16_t packets = 0;
  size_t next = 0;  // the colour after the last one set
  size_t i = 0;
  auto same = [&](size_t c) {
    return from != nullptr && std::equal(to.begin() + 3 * c, to.begin() + 3 * c + 3, from->begin() + 3 * c);
  };
  while (i < 256) {
    if (same(i)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < 256 && !same(end)) ++end;
    // The skip always fits a byte: it is counted from 0 or past a set colour, below 256.
    out.push_back(static_cast<uint8_t>(i - next));
    out.push_back(static_cast<uint8_t>(end - i == 256 ? 0 : end - i));  // 0 means 256
    out.insert(out.end(), to.begin() + 3 * i, to.begin() + 3 * end);
    ++packets;
    next = end;
    i = end;
  }
  if (packets == 0) return {};
  // The packet count leads the data but is known only now, so its two bytes were set aside at the
  // start.
  SetU16(out, 0, packets);
  return out;
}

std::vector<uint8_t> EncodeByteRun(const Picture& picture) {
  CheckPicture(picture);
  std::vector<uint8_t> out;
  for (int y = 0; y < kHeight; ++y) {
    const LinePackets line = ByteRunPackets(picture.data() + static_cast<size_t>(y) * kWidth);
    out.push_back(static_cast<uint8_t>(line.count));
    out.insert(out.end(), line.bytes.begin(), line.bytes.end());
  }
  return out;
}

std::vector<uint8_t> EncodeLineDelta(const Picture& from, const Picture& to, bool fast) {
  CheckPicture(from);
  CheckPicture(to);
  auto row = [](const Picture& p, int y) { return p.data() + static_cast<size_t>(y) * kWidth; };
  auto line_same = [&](int y) { return std::equal(row(from, y), row(from, y) + kWidth, row(to, y)); };
  int first = 0;
  while (first < kHeight && line_same(first)) ++first;
  // This return also guards the scan from the bottom, which relies on some line being different.
  if (first == kHeight) return {};
  int last = kHeight - 1;
  while (line_same(last)) --last;

  std::vector<uint8_t> out;
  PutU16(out, static_cast<uint16_t>(first));
  PutU16(out, static_cast<uint16_t>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    LinePackets line;
    if (!line_same(y)) {
      line = LineDeltaPackets(row(from, y), row(to, y), fast);
      if (line.count > kMaxLinePackets) line = WholeLineDelta(row(from, y), row(to, y));
    }
    out.push_back(static_cast<uint8_t>(line.count));
    out.insert(out.end(), line.bytes.begin(), line.bytes.end());
  }
  return out;
}

FliWriter::FliWriter(Options options) : options_(options) {}

void FliWriter::AddFrame(uint16_t frame_type, const std::vector<std::vector<uint8_t>>& chunks, FrameSummary summary) {
  const auto bytes = FrameBytes(frame_type, chunks);
  // The type and size are filled in here, from the finished frame; the caller supplies the chunk
  // types.
  summary.frame_type = frame_type;
  summary.frame_size = static_cast<uint32_t>(bytes.size());
  summaries_.push_back(std::move(summary));
  frames_.insert(frames_.end(), bytes.begin(), bytes.end());
  ++frame_count_;
}

// Codes the step from the current picture to the given one, colours before pixels. When neither
// changed, the frame is still written with no chunks, 16 bytes long, so the picture keeps its
// place in the timing.
void FliWriter::AddChangeFrame(const Picture& pixels, const Palette& palette) {
  std::vector<std::vector<uint8_t>> chunks;
  FrameSummary summary;
  auto add = [&](uint16_t type, std::span<const uint8_t> data) {
    chunks.push_back(ChunkBytes(type, data));
    summary.chunk_types.push_back(type);
  };
  // With no earlier picture there is nothing to compare with, so all 256 colours and the whole
  // picture are coded.
  const bool first = !have_picture_;
  const auto colours = EncodeColor(first ? nullptr : &current_palette_, palette);
  if (!colours.empty()) add(kColorChunk, colours);

  if (first || pixels != current_picture_) {
    if (AllZero(pixels)) {
      add(kBlackChunk, {});
    } else {
      std::vector<uint8_t> best;
      uint16_t best_type = kCopyChunk;
      if (!first) {
        best = EncodeLineDelta(current_picture_, pixels, options_.fast);
        best_type = kLineDeltaChunk;
      }
      // In fast mode a later picture skips this trial, leaving FLI_LC or the raw copy. On equal
      // sizes the delta is kept.
      if (first || !options_.fast) {
        auto runs = EncodeByteRun(pixels);
        if (best.empty() || runs.size() < best.size()) {
          best = std::move(runs);
          best_type = kByteRunChunk;
        }
      }
      if (best.size() >= kPictureSize) add(kCopyChunk, pixels);
      else add(best_type, best);
    }
  }
  AddFrame(kPictureFrameType, chunks, std::move(summary));
  // These must change after the encoding, which reads them as the previous state.
  current_picture_ = pixels;
  current_palette_ = palette;
}

void FliWriter::AddPicture(const Picture& pixels, const Palette& palette) {
  // Checked before anything is appended, so a picture of the wrong size throws and leaves the
  // writer as it was.
  CheckPicture(pixels);
  AddChangeFrame(pixels, palette);
  // have_picture_ is set after the frame is coded, because AddChangeFrame reads it to tell the
  // first picture from the later ones.
  if (!have_picture_) {
    first_picture_ = pixels;
    first_palette_ = palette;
    have_picture_ = true;
  }
}

void FliWriter::AddSound(std::span<const uint8_t> payload) {
  std::vector<std::vector<uint8_t>> chunks{{payload.begin(), payload.end()}};
  // A sound frame's data are its payload alone, so ChunkCount is 0.
  auto bytes = FrameBytes(kSoundFrameType, chunks, uint16_t{0});
  summaries_.push_back({kSoundFrameType, {}, static_cast<uint32_t>(bytes.size())});
  frames_.insert(frames_.end(), bytes.begin(), bytes.end());
  ++frame_count_;
}

void FliWriter::AddRawFrame(const std::vector<RawChunk>& chunks, uint16_t frame_type, std::optional<uint16_t> chunk_count,
                            std::optional<uint32_t> frame_size) {
  std::vector<std::vector<uint8_t>> bytes;
  FrameSummary summary;
  for (const auto& chunk : chunks) {
    bytes.push_back(ChunkBytes(chunk.type, chunk.data, chunk.declared_size));
    summary.chunk_types.push_back(chunk.type);
  }
  auto frame = FrameBytes(frame_type, bytes, chunk_count, frame_size);
  summary.frame_type = frame_type;
  // The summary holds the number of bytes really written, even when frame_size puts another value
  // in the header.
  summary.frame_size = static_cast<uint32_t>(frame.size());
  summaries_.push_back(std::move(summary));
  frames_.insert(frames_.end(), frame.begin(), frame.end());
  ++frame_count_;
}

void FliWriter::AddRawBytes(std::span<const uint8_t> bytes) {
  // The bytes are not parsed, so the summary has type 0 and no chunk types.
  summaries_.push_back({0, {}, static_cast<uint32_t>(bytes.size())});
  frames_.insert(frames_.end(), bytes.begin(), bytes.end());
  ++frame_count_;
}

std::vector<uint8_t> FliWriter::Finish() {
  // Taken before the ring frame is added, as that raises frame_count_ too and must not be in the
  // header's count. Sound and raw frames are in it: ten pictures and one sound give 11.
  const uint32_t animation_frames = frame_count_;
  // The ring frame turns the last picture back into the first, so playback loops from frame 2.
  if (options_.ring_frame && have_picture_) AddChangeFrame(first_picture_, first_palette_);

  std::vector<uint8_t> out(kHeaderSize, 0);
  SetU16(out, 4, 0xAF11);
  SetU16(out, 6, options_.frame_count.value_or(static_cast<uint16_t>(animation_frames)));
  SetU16(out, 8, kWidth);
  SetU16(out, 10, kHeight);
  SetU16(out, 12, 8);  // bits per pixel
  SetU16(out, 16, options_.speed);
  out.insert(out.end(), frames_.begin(), frames_.end());
  // Set after the frames are in, so that it covers the whole file.
  SetU32(out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> WriteFli(const std::vector<PictureFrame>& pictures, const Options& options,
                              const std::vector<SoundAt>& sounds) {
  FliWriter writer(options);
  // Sounds with the same index keep their order in the list. An index above the number of pictures
  // matches no call, so that sound is not written.
  auto add_sounds = [&](size_t index) {
    for (const auto& sound : sounds) {
      if (sound.before_picture == index) writer.AddSound(sound.payload);
    }
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    add_sounds(i);
    writer.AddPicture(pictures[i].pixels, pictures[i].palette);
  }
  add_sounds(pictures.size());
  return writer.Finish();
}

std::vector<uint8_t> MakeVocImage(std::span<const uint8_t> samples, uint32_t rate_hz) {
  static constexpr char kSignature[] = "Creative Voice File\x1A";
  // Twenty characters: the text and its 1Ah, without the string's closing zero.
  std::vector<uint8_t> out(kSignature, kSignature + 20);
  constexpr uint16_t kVersion = 0x010A;
  PutU16(out, 26);  // offset of the first data block
  PutU16(out, kVersion);
  // The check word for 0x010A comes to 0x1129, once cut to 16 bits.
  PutU16(out, static_cast<uint16_t>(~kVersion + 0x1234));
  // Block type 1 (sound data): 3-byte length, time constant, packing 0 (8-bit), the samples.
  const uint32_t length = static_cast<uint32_t>(samples.size()) + 2;
  out.push_back(1);
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>((length >> (8 * i)) & 0xFF));
  const uint32_t rate = std::clamp<uint32_t>(rate_hz, 3922, 1000000);
  // For 11025 Hz the division gives 90 and the byte is 166, which stands for about 11111 Hz. The
  // clamp keeps the divisor above zero and the byte between 2 and 255.
  out.push_back(static_cast<uint8_t>(256 - 1000000 / rate));
  out.push_back(0);
  out.insert(out.end(), samples.begin(), samples.end());
  out.push_back(0);  // terminator block
  return out;
}

Palette GreyPalette() {
  Palette p{};
  // Shifting by 2 brings 0 to 255 down to the 6-bit range 0 to 63, so four neighbouring entries
  // share each grey.
  for (size_t i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i >> 2);
  return p;
}

Picture BlankPicture(uint8_t value) { return Picture(kPictureSize, value); }

void SaveFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // A bare file name has no parent path, so there is no folder to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this test catches that as well as an
  // error seen by write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace fli_writer
