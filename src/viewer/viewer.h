#pragma once
// The viewer shell: the program's main routine.
#include <cstdint>

namespace viewer {

// What the command line asks of every animation: the player's LoopLimit (passes, 0 without
// end) and SpeedOverride (steps of 65 fine-clock units between frames). NotGiven leaves the
// shell's own: no limit, the file's speed. Set before Main, and kept by it.
inline constexpr int16_t NotGiven = -1;
struct AnimationOptions {
  int16_t LoopLimit = NotGiven;
  int16_t SpeedOverride = NotGiven;
};
void SetAnimationOptions(const AnimationOptions& options);

// Starts every module, runs the file list and the views until the user leaves, and ends the
// program (exit status 0) through the run time.
void Main();

}  // namespace viewer
