#pragma once
// The fine clock of the player: the BIOS tick count and the running-down counter of PIT
// channel 0 make one reading in units of 1/256 tick (256 PIT input clocks, about 214.6 us).
#include <cstdint>

namespace fli {

inline constexpr int32_t FineUnitsPerSpeedStep = 65;

// PIT channel 0 in mode 2 with divisor 65536: the interrupt rate stays, and the counter's
// high byte tells how much of the current tick has passed.
void InitFineClock();
// Low 24 bits of the tick count in the upper 24 bits, the tick's fraction in the low 8.
uint32_t ReadFineClock();
// The players' wait between frames: until a reading more than delay units after mark, or a key
// waiting in the BIOS buffer; returns the reading that ended it, the next wait's mark (mark
// itself when delay is 0, which does not wait).
uint32_t WaitFineDelay(uint32_t mark, int32_t delay);

}  // namespace fli
