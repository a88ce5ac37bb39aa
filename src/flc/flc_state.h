#pragma once
// The FLC module's state: what the reader keeps of the file it plays, the picture its frames
// are decoded onto, and the player's public settings. InitFlcModule (flc_player.h) sets it to
// these start values.
#include <cstdint>
#include <vector>

#include "fli/fli_state.h"
#include "flc/flc_decoders.h"
#include "flc/flc_format.h"

namespace flc {

// The largest picture kept: the largest screen there is to show it on.
inline constexpr uint16_t MaxStoredWidth = 1024;
inline constexpr uint16_t MaxStoredHeight = 768;

struct FlcState {
  // The header of the file opened last; FrameCount, Width, Height, Speed are read from it.
  FlcHeader Header{};
  int32_t FileSize = 0;
  // File positions of the first and second frames, found at open.
  int32_t Frame1 = 0;
  int32_t Frame2 = 0;
  // A ring frame follows the last frame: passes run from frame 2 through it. Without one they
  // run from frame 1.
  bool HasRingFrame = false;
  // The decoded picture (its pixels in PictureBytes), and the window of the file read ahead
  // in blocks, from file position WindowStart on, which the frames are decoded from. Both are
  // held in the program's own memory, not on the 64 KiB-block heap: a frame of a large FLC is
  // hundreds of KiB, as a DOS player of such files held them in extended memory.
  std::vector<uint8_t> PictureBytes;
  std::vector<uint16_t> RowLeft, RowRight;  // the changed dots of each row (Picture)
  Picture Canvas;
  std::vector<uint8_t> Window;
  int64_t WindowStart = 0;
  // The file position of the next frame to read.
  int64_t Position = 0;
  // As fli::Fli.FrameCallback: after frame 1 and after every frame of every pass.
  fli::FrameCallbackProc FrameCallback = fli::DefaultFrameCallback;
  // The mode to go back to after playback.
  uint8_t SavedVideoMode = 3;
  // Frames shown in the passes of the current or last playback (frame 1 not counted).
  int32_t FramesPlayed = 0;
};

extern FlcState Flc;

}  // namespace flc
