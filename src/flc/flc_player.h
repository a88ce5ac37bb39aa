#pragma once
// The FLC player: frame 1, then timed passes from frame 2 through the ring frame (from frame 1
// again in a file without one), on the screen mode that holds the picture.
#include <cstdint>
#include <string_view>

#include "flc/flc_state.h"

namespace flc {

// Module initialisation: the module's state (flc_state.h) to its start values.
void InitFlcModule();

enum class FlcPlay : uint8_t {
  Played,
  NotOpened,         // no such file, or it could not be read
  NotFlc,            // not an FLC header: Flc.Header.Magic holds the magic number read
  NotEightBit,       // an FLC of another depth than 8 bits a pixel (Flc.Header.Depth)
  NoPicture,         // a width or height of 0, or a file shorter than its header
  ModeNotSupported,  // the display has no mode that shows the picture
};

// SpeedOverride >= 0 replaces the header's Speed with steps of 65 fine-clock units, as for FLI;
// LoopLimit > 0 stops after that many passes. Flc.FrameCallback is called after frame 1 and
// after every frame of every pass, and set back to its start value at the end. On anything but
// Played the screen was not touched.
FlcPlay PlayFlc(std::string_view FileName, int16_t SpeedOverride, int16_t LoopLimit);

}  // namespace flc
