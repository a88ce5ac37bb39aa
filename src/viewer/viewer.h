#pragma once
// The viewer shell: the program's main routine.
#include <cstdint>
#include <string>

namespace viewer {

// The environment variables from which the shell takes what the host asks of every animation:
// the player's LoopLimit (passes, 0 without end) and SpeedOverride (steps of 65 fine-clock units
// between frames), each a decimal number from 0 to 32767. Without them (or with any other text)
// the shell keeps its own: no limit, the file's speed.
inline constexpr const char* kLoopsVariable = "RETROVIEW_LOOPS";
inline constexpr const char* kSpeedVariable = "RETROVIEW_SPEED";

// Starts every module, runs the file list and the views until the user leaves, and ends the
// program (exit status 0) through the run time.
void Main();

// The alert the program shows now about the file chosen (a picture's error, an animation it
// refuses), as the program wrote it (code page 437); "" while none is on the screen. A host
// that says why a file showed nothing reads it here.
const std::string& PictureAlert();

// How the last Main ended when the user did not choose to leave: the list could not be made
// ("Failed to Init DirList" with its CreateStatus), or a run of it ended in an error (the code
// of the "Error N" line, and the directory it was listing). What the program showed is gone
// with the host's screen; the host says it again from this.
enum ProgramEnding : uint8_t { EndedInOrder = 0, EndedListNotCreated = 1, EndedListError = 2 };
struct EndingReport {
  ProgramEnding how = EndedInOrder;
  uint16_t code = 0;
  std::string directory;  // for EndedListError: the full DOS path, ending in a backslash
};
const EndingReport& LastEnding();

}  // namespace viewer
