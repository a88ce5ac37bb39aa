#pragma once
// The shell's state: the file list's colours and settings, and what the main loop keeps.
#include <cstdint>
#include <string>

#include "toolkit/dir_list.h"
#include "viewer/viewer.h"

namespace viewer {

// Colour set handed to the file list: per pair the attribute on a colour text screen, then the
// one on a monochrome screen. The list shows pair 0 (inside and file lines, yellow on red),
// 2 (border, light green on red), 3 (header, white on red), 20 (highlighted file, light green
// on light grey), 23 (directory lines, white on red) and 24 (highlighted directory, white on
// cyan); the rest belong to the toolkit's other parts.
inline constexpr toolkit::ColorSet PickerColors = {{
    {0x4E, 0x07}, {0x1E, 0x0F}, {0x4A, 0x07}, {0x4F, 0x70}, {0x00, 0x0F}, {0x4F, 0x70}, {0x30, 0x07},
    {0x30, 0x07}, {0x30, 0x07}, {0x1E, 0x07}, {0x31, 0x0F}, {0x17, 0x07}, {0x13, 0x07}, {0x13, 0x0F},
    {0x30, 0x70}, {0x3E, 0x0F}, {0x5F, 0x70}, {0x31, 0x0F}, {0x31, 0x0F}, {0x31, 0x0F}, {0x7A, 0x70},
    {0x47, 0x07}, {0x4F, 0x0F}, {0x4F, 0x0F}, {0x3F, 0x70}, {0x4F, 0x0F}, {0x4F, 0x0F}, {0x1B, 0x70},
    {0x1E, 0x09}, {0x5F, 0x70}, {0x4F, 0x70},
}};

// The list window's inside as created, in cells from 1; it is re-sized after every reading.
inline constexpr uint8_t ListLeft = 25, ListTop = 5, ListRight = 55, ListBottom = 20;

// The loop limit handed to the player, indexed by LoopForever: once, or without end.
extern const int8_t LoopLimitChoice[2];

// No setting of the host's: the shell's own loop limit, the file's speed.
inline constexpr int16_t NotGiven = -1;

// The shell's state, which InitViewerModule sets to these start values.
struct ViewerState {
  bool LoopForever = false;
  bool WaitForSound = false;
  std::string SelectedName;
  std::string SelectedExtension;
  bool QuitRequested = false;
  EndingReport Ending;
  // What the host asks of every animation (from the environment); NotGiven: the shell's own.
  int16_t LoopLimit = NotGiven;
  int16_t SpeedOverride = NotGiven;
};
extern ViewerState Viewer;

void InitViewerModule();

// The frame callback of an animation: stop once a key waits, leaving the key for the list.
void KeyStopCallback(int32_t PassCount, int32_t FrameInPass, int32_t LoopCount, bool& Stop);

}  // namespace viewer
