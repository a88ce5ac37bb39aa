#pragma once
// The FLI player: timed playback in passes from frame 2 through the ring frame.
#include <cstdint>
#include <string_view>

#include "fli/fine_clock.h"
#include "fli/fli_state.h"

namespace fli {

// Module initialisation: the module's state (fli_state.h) to its start values, which install
// DefaultFrameCallback.
void InitFliModule();

// SpeedOverride >= 0 replaces the header's Speed; LoopLimit > 0 stops after that many passes;
// SyncSound keeps looping until a started sound has ended (with a driver and SoundEnabled).
// True when the file was opened and its header accepted; false leaves everything as it was.
bool PlayFli(std::string_view FileName, int16_t SpeedOverride, int16_t LoopLimit, bool SyncSound);

}  // namespace fli
