#pragma once
// The screen an FLC plays on: mode 13h for a picture of at most 320 x 200, else the smallest
// VESA 256-colour mode that holds it (a larger one is clipped to 1024 x 768 from the top
// left), the picture centred; the mode set through the VESA BIOS as a DOS program makes it,
// and the picture's changed rows written to display memory through the bank window.
#include <cstdint>

#include "flc/flc_decoders.h"

namespace flc {

struct FlcScreen {
  uint16_t Mode = 0x13;
  uint16_t Width = 320;
  uint16_t Height = 200;
  uint16_t BytesPerLine = 320;
  uint32_t Left = 0;  // where the picture's top left dot lands
  uint32_t Top = 0;
  bool Banked = false;   // a VESA mode, reached through the window at A000h
  bool Clipped = false;  // the picture is larger than the largest mode
  uint16_t WindowBank = 0;
};

// The mode and place for a picture of the file's size.
FlcScreen ChooseScreen(uint16_t width, uint16_t height);
// Saves the current mode and sets the chosen one (13h by AH=00h; a VESA mode after asking
// 4F00h and 4F01h whether the adapter has it, by 4F02h), then loads the start-up palette.
// False, with nothing changed, when the adapter has no such mode.
bool EnterScreen(FlcScreen& screen);
// Back to the mode saved by EnterScreen.
void LeaveScreen();
// The picture's changed rows to display memory; the band of changes is taken.
void ShowChangedRows(FlcScreen& screen, Picture& picture);

}  // namespace flc
