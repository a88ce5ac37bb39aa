#pragma once
// A busy wait of the program on a clock reading of its own, handed to the machine whole: the
// program's own reading and its own end test, the mark, the delay, and whether a key waiting in
// the BIOS buffer ends it. The machine runs the loop as the program would (read, test, test the
// key, read again) and, on the virtual clock, moves over the readings that cannot end it.
// The reading and the end test change nothing but the timer, the BIOS data area and the clock:
// the display stays as it is for the whole wait, so a host looking at it again and again while
// the program waits is told it is unchanged without a comparison of display memory.
#include <cstdint>

namespace platform {

struct ClockWait {
  // The reading: a count of 1/256 ticks that rises with time, except that near a timer
  // interrupt it may lie one tick (256 units) below that rise, never above it.
  uint32_t (*read)() = nullptr;
  // The end test: false for every reading from 255 units before the mark up to mark + delay,
  // true for every one above mark + delay (in 32-bit arithmetic around the mark).
  bool (*passed)(uint32_t reading, uint32_t mark, int32_t delay) = nullptr;
  uint32_t mark = 0;
  int32_t delay = 0;
  bool key_ends = false;
};

// Reads until passed(reading, mark, delay), or until a key waits when key_ends; returns the
// reading that ended the wait.
uint32_t WaitOnClock(const ClockWait& wait);

}  // namespace platform
