#include "fli/fli_player.h"

// Placeholder until the player is written.
namespace fli {

FrameCallbackProc FrameCallback = DefaultFrameCallback;
bool StopAtLastFrame = false;
int32_t FramesPlayed = 0;
bool SoundEnabled = true;

void InitFliModule() { FrameCallback = DefaultFrameCallback; }
void DefaultFrameCallback(int32_t, int32_t, int32_t, bool& Stop) { Stop = false; }
bool PlayFli(std::string_view, int16_t, int16_t, bool) { return false; }

}  // namespace fli
