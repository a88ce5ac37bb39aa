#include "flc/flc_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "flc/flc_decoders.h"
#include "screen/screen.h"

namespace flc {

namespace {

constexpr uint32_t kHeaderSize = sizeof(FlcHeader);
constexpr uint32_t kFrameHeaderSize = sizeof(FlcFrameHeader);
// What one BlockRead takes: a count of records is 16 bits.
constexpr uint32_t kReadBlock = 0xFFF0;
// The window read ahead: four blocks.
constexpr uint32_t kWindowBytes = 4 * kReadBlock;

void CloseQuietly(platform::FileVar& F) {
  platform::Close(F);
  (void)platform::IoResult();  // a refused file is refused quietly, whatever the close says
}

// The read-ahead window filled afresh from position: size bytes, or as many as the file has.
// A failing seek or read ends the program with a run-time error, as for FLI.
void FillWindow(platform::FileVar& F, int64_t position, uint32_t size) {
  const auto wanted = static_cast<uint32_t>(std::clamp<int64_t>(Flc.FileSize - position, 0, size));
  Flc.Window.resize(wanted);
  Flc.WindowStart = position;
  platform::Seek(F, static_cast<int32_t>(position));
  platform::CheckIo();
  uint32_t have = 0;
  while (have < wanted) {
    const auto block = static_cast<uint16_t>(std::min(wanted - have, kReadBlock));
    uint16_t got = 0;
    platform::BlockRead(F, Flc.Window.data() + have, block, got);
    platform::CheckIo();
    have += got;
    if (got < block) break;
  }
  Flc.Window.resize(have);
}

// The file's bytes [position, position + n), fewer at its end, from the window; read into it
// when they are not all there. The window holds many frames of most files, so that a frame
// costs no read of its own.
std::span<const uint8_t> FileBytes(platform::FileVar& F, int64_t position, uint32_t n) {
  const int64_t window_end = Flc.WindowStart + static_cast<int64_t>(Flc.Window.size());
  if (position < Flc.WindowStart || position + n > window_end) FillWindow(F, position, std::max(n, kWindowBytes));
  const auto offset = static_cast<size_t>(position - Flc.WindowStart);
  return std::span<const uint8_t>(Flc.Window).subspan(offset, std::min<size_t>(n, Flc.Window.size() - offset));
}

// The frame header at a position, when the file holds one whole there.
bool ReadFrameHeaderAt(platform::FileVar& F, int64_t position, FlcFrameHeader& frame) {
  if (position < kHeaderSize || position + kFrameHeaderSize > Flc.FileSize) return false;
  const auto bytes = FileBytes(F, position, kFrameHeaderSize);
  if (bytes.size() < kFrameHeaderSize) return false;
  std::memcpy(&frame, bytes.data(), kFrameHeaderSize);
  return true;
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
  Flc.RowLeft.assign(stored_height, stored_width);
  Flc.RowRight.assign(stored_height, 0);
  Flc.Canvas = Picture{Flc.PictureBytes, h.Width, h.Height, stored_width, stored_height, 0, 0, Flc.RowLeft, Flc.RowRight};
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
  // Nothing read ahead of another file may stand for this one's bytes.
  Flc.Window.clear();
  Flc.WindowStart = 0;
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
  Flc.Position = Flc.Frame1;
  return FlcOpen::Opened;
}

bool ReadFlcFrame(platform::FileVar& F) {
  const int64_t start = Flc.Position;
  FlcFrameHeader frame;
  if (!ReadFrameHeaderAt(F, start, frame)) return false;
  // A frame never holds more than the file: a size past its end is read as far as it goes.
  const int64_t declared = FrameStep(frame) - kFrameHeaderSize;
  const int64_t in_file = int64_t{Flc.FileSize} - start - kFrameHeaderSize;
  const auto data_size = static_cast<uint32_t>(std::max<int64_t>(0, std::min(declared, in_file)));
  if (frame.FrameType == FrameType) {
    const auto data = FileBytes(F, start + kFrameHeaderSize, data_size);
    // As for FLI, the colours and the pixels change in the vertical retrace.
    screen::WaitRetrace();
    DecodeFlcFrame(Flc.Canvas, frame.ChunkCount, data);
  }
  Flc.Position = start + FrameStep(frame);
  return true;
}

void StartPass(platform::FileVar&) { Flc.Position = Flc.Frame2; }

bool ReadPassFrame(platform::FileVar& F, int32_t FrameInPass) {
  if (!Flc.HasRingFrame && FrameInPass == int32_t{Flc.Header.FrameCount} - 1) Flc.Position = Flc.Frame1;
  return ReadFlcFrame(F);
}

}  // namespace flc
