#include "flc/flc_reader.h"

#include <algorithm>
#include <limits>

#include "flc/flc_decoders.h"
#include "screen/screen.h"

namespace flc {

namespace {

constexpr uint32_t kHeaderSize = sizeof(FlcHeader);
constexpr uint32_t kFrameHeaderSize = sizeof(FlcFrameHeader);
// What one BlockRead takes: a count of records is 16 bits.
constexpr uint32_t kReadBlock = 0xFFF0;

void CloseQuietly(platform::FileVar& F) {
  platform::Close(F);
  (void)platform::IoResult();  // a refused file is refused quietly, whatever the close says
}

// The frame header at a position, when the file holds one whole there.
bool ReadFrameHeaderAt(platform::FileVar& F, int64_t position, FlcFrameHeader& frame) {
  if (position < kHeaderSize || position + kFrameHeaderSize > Flc.FileSize) return false;
  platform::Seek(F, static_cast<int32_t>(position));
  uint16_t got = 0;
  platform::BlockRead(F, &frame, sizeof frame, got);
  return platform::IoResult() == 0 && got == sizeof frame;
}

bool PictureFrameAt(platform::FileVar& F, int64_t position) {
  FlcFrameHeader frame;
  return ReadFrameHeaderAt(F, position, frame) && frame.FrameType == FrameType;
}

// A frame's size as a step to the next one: one too small for its own header is taken to end
// right after it.
int64_t FrameStep(const FlcFrameHeader& frame) { return std::max<int64_t>(frame.FrameSize, kFrameHeaderSize); }

// The frame after the one at position, or -1 when none is there to read.
int64_t NextFrame(platform::FileVar& F, int64_t position) {
  FlcFrameHeader frame;
  if (!ReadFrameHeaderAt(F, position, frame)) return -1;
  return position + FrameStep(frame);
}

// The first frame: where oframe1 says, when a picture frame is there; else found by walking
// from the header past a prefix chunk (writers of Animator Pro's time leave the offsets 0).
int64_t FindFirstFrame(platform::FileVar& F) {
  if (PictureFrameAt(F, Flc.Header.OFrame1)) return Flc.Header.OFrame1;
  FlcFrameHeader frame;
  if (ReadFrameHeaderAt(F, kHeaderSize, frame) && frame.FrameType == PrefixType) {
    return kHeaderSize + FrameStep(frame);
  }
  return kHeaderSize;
}

int64_t FindSecondFrame(platform::FileVar& F, int64_t first) {
  if (Flc.Header.OFrame2 != first && PictureFrameAt(F, Flc.Header.OFrame2)) return Flc.Header.OFrame2;
  const int64_t walked = NextFrame(F, first);
  return walked < 0 ? first + kFrameHeaderSize : walked;
}

// A ring frame is one more picture frame after the FrameCount frames.
bool FindRingFrame(platform::FileVar& F, int64_t second) {
  if (Flc.Header.FrameCount == 0) return false;
  int64_t position = second;
  for (uint32_t frame = 2; frame <= Flc.Header.FrameCount && position >= 0; ++frame) position = NextFrame(F, position);
  return position >= 0 && PictureFrameAt(F, position);
}

void MakePicture() {
  const FlcHeader& h = Flc.Header;
  const uint16_t stored_width = std::min(h.Width, MaxStoredWidth);
  const uint16_t stored_height = std::min(h.Height, MaxStoredHeight);
  Flc.PictureBytes.assign(size_t{stored_width} * stored_height, 0);
  Flc.Canvas = Picture{Flc.PictureBytes, h.Width, h.Height, stored_width, stored_height, 0, 0};
}

FlcOpen CheckHeader(uint16_t got) {
  const FlcHeader& h = Flc.Header;
  if (got < kHeaderSize) return FlcOpen::Short;
  if (h.Magic != FlcMagic) return FlcOpen::NotFlc;
  // Some writers leave the depth 0; the format knows only 8 bits a pixel.
  if (h.Depth != 8 && h.Depth != 0) return FlcOpen::NotEightBit;
  if (h.Width == 0 || h.Height == 0) return FlcOpen::NoPicture;
  return FlcOpen::Opened;
}

// The frame's data, read in blocks into the frame buffer; a file that ends inside them gives
// what it holds (a frame cut short is drawn as far as it goes).
std::span<const uint8_t> ReadFrameData(platform::FileVar& F, uint32_t data_size) {
  Flc.FrameData.resize(data_size);
  uint32_t have = 0;
  while (have < data_size) {
    const auto block = static_cast<uint16_t>(std::min(data_size - have, kReadBlock));
    uint16_t got = 0;
    platform::BlockRead(F, Flc.FrameData.data() + have, block, got);
    platform::CheckIo();
    have += got;
    if (got < block) break;
  }
  return {Flc.FrameData.data(), have};
}

}  // namespace

uint16_t ReadMagic(std::string_view FileName) {
  platform::FileVar F;
  platform::Assign(F, FileName);
  platform::Reset(F, 1);
  if (platform::IoResult() != 0) return 0;
  uint8_t start[6] = {};
  uint16_t got = 0;
  platform::BlockRead(F, start, sizeof start, got);
  const bool read = platform::IoResult() == 0 && got == sizeof start;
  CloseQuietly(F);
  return read ? static_cast<uint16_t>(start[4] | (start[5] << 8)) : 0;
}

FlcOpen OpenFlc(std::string_view FileName, platform::FileVar& F) {
  platform::Assign(F, FileName);
  platform::Reset(F, 1);
  if (platform::IoResult() != 0) return FlcOpen::NotOpened;
  uint16_t got = 0;
  platform::BlockRead(F, &Flc.Header, sizeof Flc.Header, got);
  const bool read_failed = platform::IoResult() != 0;
  Flc.FileSize = platform::FileSize(F);
  const bool size_failed = platform::IoResult() != 0;
  const FlcOpen verdict = read_failed || size_failed ? FlcOpen::NotOpened : CheckHeader(got);
  if (verdict != FlcOpen::Opened) {
    CloseQuietly(F);
    return verdict;
  }
  const int64_t first = FindFirstFrame(F);
  const int64_t second = FindSecondFrame(F, first);
  Flc.HasRingFrame = FindRingFrame(F, second);
  constexpr int64_t kLast = std::numeric_limits<int32_t>::max();
  Flc.Frame1 = static_cast<int32_t>(std::min(first, kLast));
  Flc.Frame2 = static_cast<int32_t>(std::min(second, kLast));
  (void)platform::IoResult();  // a look past the file's end while walking is no fault
  MakePicture();
  platform::Seek(F, Flc.Frame1);
  platform::CheckIo();
  return FlcOpen::Opened;
}

bool ReadFlcFrame(platform::FileVar& F) {
  const int32_t start = platform::FilePos(F);
  platform::CheckIo();
  FlcFrameHeader frame;
  uint16_t got = 0;
  if (int64_t{start} < kHeaderSize || int64_t{start} + kFrameHeaderSize > Flc.FileSize) return false;
  platform::BlockRead(F, &frame, sizeof frame, got);
  if (platform::IoResult() != 0 || got != sizeof frame) return false;
  // A frame never holds more than the file: a size past its end is read as far as it goes.
  const int64_t declared = FrameStep(frame) - kFrameHeaderSize;
  const int64_t in_file = int64_t{Flc.FileSize} - start - kFrameHeaderSize;
  const auto data_size = static_cast<uint32_t>(std::max<int64_t>(0, std::min(declared, in_file)));
  int64_t read_end = int64_t{start} + kFrameHeaderSize;
  if (frame.FrameType == FrameType) {
    const auto data = ReadFrameData(F, data_size);
    read_end += static_cast<int64_t>(data.size());
    // As for FLI, the colours and the pixels change in the vertical retrace.
    screen::WaitRetrace();
    DecodeFlcFrame(Flc.Canvas, frame.ChunkCount, data);
  }
  // Where the data read ended is mostly where the next frame starts; a frame of another type,
  // or one whose data were not all read, is left by a seek.
  const int64_t next = std::min<int64_t>(start + FrameStep(frame), std::numeric_limits<int32_t>::max());
  if (frame.FrameType != FrameType || next != read_end) {
    platform::Seek(F, static_cast<int32_t>(next));
    platform::CheckIo();
  }
  return true;
}

void StartPass(platform::FileVar& F) {
  platform::Seek(F, Flc.Frame2);
  platform::CheckIo();
}

bool ReadPassFrame(platform::FileVar& F, int32_t FrameInPass) {
  if (!Flc.HasRingFrame && FrameInPass == int32_t{Flc.Header.FrameCount} - 1) {
    platform::Seek(F, Flc.Frame1);
    platform::CheckIo();
  }
  return ReadFlcFrame(F);
}

}  // namespace flc
