#pragma once
// The FLI player: timed playback in passes from frame 2 through the ring frame.
#include <cstdint>
#include <string_view>

#include "fli/fine_clock.h"

namespace fli {

using FrameCallbackProc = void (*)(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

// Called after frame 1 and after every frame of every pass; Stop = true ends playback.
extern FrameCallbackProc FrameCallback;
// Stop on the last frame before the ring frame, when a loop limit is given; reset after playback.
extern bool StopAtLastFrame;
// Frames shown in the passes of the current or last playback (frame 1 not counted).
extern int32_t FramesPlayed;
// Sound frames are played right after loading.
extern bool SoundEnabled;

// Module initialisation: installs DefaultFrameCallback and the start values.
void InitFliModule();
void DefaultFrameCallback(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

// SpeedOverride >= 0 replaces the header's Speed; LoopLimit > 0 stops after that many passes;
// SyncSound keeps looping until a started sound has ended (with a driver and SoundEnabled).
// True when the file was opened and its header accepted; false leaves everything as it was.
bool PlayFli(std::string_view FileName, int16_t SpeedOverride, int16_t LoopLimit, bool SyncSound);

}  // namespace fli
