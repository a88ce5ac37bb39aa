#pragma once
// The text-window toolkit's mouse module: finds the mouse driver at start-up, and hands out
// what the user did with the mouse since it was last asked: clicks of the left button on a
// text cell, a double click told from a single one, and the wheel's notches. It shows no
// pointer of its own: the host's pointer is already where the user looks for it.
#include <cstdint>

namespace toolkit {

enum ClickKind : uint8_t { NoClick = 0, SingleClick = 1, DoubleClick = 2 };

struct MouseClick {
  ClickKind kind = NoClick;
  uint8_t column = 0, row = 0;  // the text cell (from 1) of the press
};

// Two presses of the left button make a double click when the second comes within this many
// timer ticks of the first (about half a second, what window systems take by default) and the
// mouse has moved no further than this many mickeys either way between them (two cells across
// or one row down on an 80-column screen), the hand's shake that window systems allow too.
inline constexpr uint32_t kDoubleClickTicks = 9;
inline constexpr int kDoubleClickMickeys = 16;

// Module initialisation: resets the driver and asks it for the wheel, and installs the
// module's exit procedure, which resets the driver again.
void InitMouseModule();
bool MouseInstalled();

// Forgets what was done with the mouse so far, so that a click or a turn of the wheel made
// while nobody was listening does not act later.
void FlushMouse();
// The left button's click since last asked; of several presses, the last one's cell. Reads
// the timer only when there was a press.
MouseClick TakeClick();
// The wheel's notches since last asked, positive towards the user (down the list).
int TakeWheelNotches();

}  // namespace toolkit
