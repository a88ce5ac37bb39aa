#pragma once
// Opening an FLC file and reading it frame by frame onto the module's picture.
#include <cstdint>
#include <string_view>

#include "flc/flc_state.h"
#include "platform/runtime.h"

namespace flc {

// Why a file was not opened as an FLC animation.
enum class FlcOpen : uint8_t {
  Opened,
  NotOpened,    // no such file, or it could not be read
  Short,        // shorter than its 128-byte header
  NotFlc,       // another magic number (the FLI one among them)
  NotEightBit,  // a depth other than 8 (or 0, which some writers leave): not 256 colours
  NoPicture,    // a width or height of 0
};

// The magic number at offset 4 of a file, read without keeping it open; 0 when the file
// cannot be read that far.
uint16_t ReadMagic(std::string_view FileName);
// Opens the file (records of one byte), accepts its header, finds its frames and makes the
// picture (all 0). On anything but Opened the file is closed and no result is left pending.
FlcOpen OpenFlc(std::string_view FileName, platform::FileVar& F);
// Reads the frame at the reader's position (Flc.Position; frame 1 after the open) onto the
// picture (a frame of another type than a picture frame is passed over) and moves on to the
// next frame. False, with nothing drawn, when the file has no whole frame header there.
bool ReadFlcFrame(platform::FileVar& F);
// A pass shows FrameCount frames: from frame 2 on through the ring frame, which brings back
// frame 1; in a file without a ring frame frame 1 itself comes last. StartPass moves the
// reader to frame 2, ReadPassFrame reads the frame of that index in the pass (from 0), in order.
void StartPass(platform::FileVar& F);
bool ReadPassFrame(platform::FileVar& F, int32_t FrameInPass);

}  // namespace flc
