#include "fli/fli_reader.h"

#include <algorithm>
#include <limits>
#include <span>

#include "fli/fli_decoders.h"
#include "screen/screen.h"

namespace fli {

namespace {

constexpr uint32_t kFrameHeaderSize = sizeof(FliFrameHeader);

std::span<uint8_t> DrawPageSpan() {
  if (screen::Screen.DrawPage == nullptr) return {};
  return {screen::Screen.DrawPage, screen::ScreenPageSize};
}

// The position the frame's FrameSize points at, kept inside what Seek takes; a position past
// the file's end is no error there, the next read simply comes up short.
int32_t NextFramePosition(int32_t frame_start, uint32_t data_size) {
  const int64_t next = int64_t{frame_start} + kFrameHeaderSize + data_size;
  return static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
}

void SeekTo(platform::FileVar& F, int32_t position) {
  platform::Seek(F, position);
  platform::CheckIo();
}

void ReadSoundFrame(platform::FileVar& F, uint32_t data_size, int32_t next_frame) {
  if (Fli.SoundFrameBuffer == nullptr) Fli.SoundFrameBuffer = voice::VoiceBuffer::New("");
  // Without heap room for the buffer the sound is passed over and playback goes on silent;
  // the next sound frame tries again.
  if (Fli.SoundFrameBuffer != nullptr) {
    const auto size = static_cast<int32_t>(std::min<uint32_t>(data_size, std::numeric_limits<int32_t>::max()));
    Fli.SoundFrameBuffer->LoadFrom(F, size);
    // The buffer reports a failed load by its result alone; nothing of it may stay pending
    // and be taken for a failure of the reader's own next operation.
    (void)platform::IoResult();
    if (Fli.SoundEnabled) Fli.SoundFrameBuffer->Play();
  }
  // The loader stops short (too big for its blocks, heap full, file ending) anywhere at the
  // start of the data or inside them; the next frame is still where FrameSize puts it.
  SeekTo(F, next_frame);
}

void ReadPictureFrame(platform::FileVar& F, const FliFrameHeader& frame, uint32_t data_size, int32_t next_frame) {
  // Data beyond the largest block the heap gives cannot be held at once: the first 65528
  // bytes are decoded (a 320x200 frame never needs more) and the rest is passed over.
  const auto size = static_cast<uint16_t>(std::min<uint32_t>(data_size, platform::kMaxHeapBlock));
  uint8_t* buffer = nullptr;
  if (size > 0) {
    buffer = static_cast<uint8_t*>(platform::GetMem(size));
    // The picture comes before the sound: a sound held from an earlier sound frame must not
    // cost a frame, since every later frame changes the picture this one leaves. Without a
    // driver nobody hears it anyway; with one it is stopped before its blocks go.
    if (buffer == nullptr && Fli.SoundFrameBuffer != nullptr && Fli.SoundFrameBuffer->BlockCount > 0) {
      Fli.SoundFrameBuffer->Release();
      buffer = static_cast<uint8_t*>(platform::GetMem(size));
    }
    // Without heap room the frame is passed over undrawn; the next one may fit again. (A
    // frame of no data needs no buffer: the heap's null for 0 bytes is not a shortage.)
    if (buffer == nullptr) {
      SeekTo(F, next_frame);
      return;
    }
    platform::BlockRead(F, buffer, size);
    platform::CheckIo();
  }
  DecodeFliFrame(DrawPageSpan(), frame, {buffer, size});
  if (buffer != nullptr) platform::FreeMem(buffer, size);
  if (size < data_size) SeekTo(F, next_frame);
}

}  // namespace

bool OpenFli(std::string_view FileName, platform::FileVar& F) {
  platform::Assign(F, FileName);
  platform::Reset(F, 1);
  if (platform::IoResult() != 0) return false;
  uint16_t got = 0;
  platform::BlockRead(F, &Fli.Header, sizeof Fli.Header, got);
  const bool read_failed = platform::IoResult() != 0;
  if (read_failed || got < sizeof Fli.Header || Fli.Header.Magic != FliMagic) {
    platform::Close(F);
    (void)platform::IoResult();  // a refused file is refused quietly, whatever the close says
    return false;
  }
  return true;
}

void ReadFliFrame(platform::FileVar& F) {
  const int32_t frame_start = platform::FilePos(F);
  platform::CheckIo();
  FliFrameHeader frame;
  platform::BlockRead(F, &frame, sizeof frame);
  platform::CheckIo();
  // A FrameSize below 16 cannot even cover its own header: the frame is taken to have no
  // data, and the next one to start right after the header.
  const uint32_t data_size = frame.FrameSize > kFrameHeaderSize ? frame.FrameSize - kFrameHeaderSize : 0;
  const int32_t next_frame = NextFramePosition(frame_start, data_size);
  if (frame.FrameType == SoundFrameType) {
    ReadSoundFrame(F, data_size, next_frame);
  } else {
    ReadPictureFrame(F, frame, data_size, next_frame);
  }
}

}  // namespace fli
