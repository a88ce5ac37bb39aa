#pragma once
// The FLI player: timed playback in passes from frame 2 through the ring frame.
#include <cstdint>
#include <string_view>

namespace fli {

using FrameCallbackProc = void (*)(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

extern FrameCallbackProc FrameCallback;
extern bool StopAtLastFrame;
extern int32_t FramesPlayed;
extern bool SoundEnabled;

// Module initialisation: installs DefaultFrameCallback and the start values.
void InitFliModule();
void DefaultFrameCallback(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

bool PlayFli(std::string_view FileName, int16_t SpeedOverride, int16_t LoopLimit, bool SyncSound);

}  // namespace fli
