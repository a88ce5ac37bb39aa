#pragma once
// The FLI module's state: what the reader keeps of the file and its sound, and the player's
// public settings. InitFliModule (fli_player.h) sets it to these start values.
#include <cstdint>

#include "fli/fli_format.h"

namespace voice {
class VoiceBuffer;
}

namespace fli {

using FrameCallbackProc = void (*)(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

// The frame callback's start value: it never stops playback.
void DefaultFrameCallback(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

struct FliState {
  // The header of the file opened last; the player reads FrameCount and Speed from it.
  FliHeader Header{};
  // The voice buffer of the current playback, made on its first sound frame; null when none.
  voice::VoiceBuffer* SoundFrameBuffer = nullptr;
  // Sound frames are played right after loading.
  bool SoundEnabled = true;
  // Called after frame 1 and after every frame of every pass; Stop = true ends playback.
  FrameCallbackProc FrameCallback = DefaultFrameCallback;
  // Stop on the last frame before the ring frame, when a loop limit is given; reset after
  // playback.
  bool StopAtLastFrame = false;
  // Frames shown in the passes of the current or last playback (frame 1 not counted).
  int32_t FramesPlayed = 0;
};

extern FliState Fli;

}  // namespace fli
