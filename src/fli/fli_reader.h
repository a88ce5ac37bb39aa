#pragma once
// Opening an FLI file and reading it frame by frame: picture frames are decoded onto DrawPage,
// sound frames go into the one voice buffer of the playback.
#include <string_view>

#include "fli/fli_format.h"
#include "fli/fli_state.h"
#include "platform/runtime.h"
#include "voice/voice_buffer.h"

namespace fli {

// Opens the file (access mode from FileMode, records of one byte) and accepts its header when
// it carries the FLI magic. On false the file is closed; nothing is reported.
bool OpenFli(std::string_view FileName, platform::FileVar& F);
// Reads the frame at F's position and acts on it; leaves F at the next frame. A failing read,
// seek or position query ends the program with a run-time error.
void ReadFliFrame(platform::FileVar& F);

}  // namespace fli
