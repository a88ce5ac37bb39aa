#include "fli/fine_clock.h"

#include "platform/bios.h"
#include "platform/clock_wait.h"
#include "platform/port_io.h"

namespace fli {

namespace {

constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitControlPort = 0x43;
constexpr uint8_t kChannel0LowHighMode2Binary = 0x34;
constexpr uint8_t kLatchChannel0 = 0x00;
// A second latch command: the timer ignores it while the first latched count is unread.
constexpr uint8_t kSecondLatchCommand = 0x01;
constexpr int32_t kFineUnitsPerTick = 256;

// A reading more than the delay after the mark ends the wait. One that lies before the mark
// by less than a tick does not: the fraction drops to 0 in the last 256 input clocks of every
// tick, and taking that fall-back for the end of the delay ended every wait whose mark sat
// late in its tick at once (delays of Speed 1 to 3 came about 1.5 times too fast). A fall-back
// of a whole tick or more is the tick count starting again at midnight, which ends it too.
bool DelayHasPassed(uint32_t reading, uint32_t mark, int32_t delay) {
  const int32_t since_mark = static_cast<int32_t>(reading - mark);
  return since_mark > delay || since_mark <= -kFineUnitsPerTick;
}

}  // namespace

void InitFineClock() {
  platform::PortOut(kPitControlPort, kChannel0LowHighMode2Binary);
  platform::PortOut(kPitChannel0Port, 0);
  platform::PortOut(kPitChannel0Port, 0);
}

uint32_t ReadFineClock() {
  platform::Registers regs;
  regs.ax = 0x0000;  // tick count since midnight; the midnight flag in AL is not looked at
  platform::Int1A(regs);
  const uint32_t ticks = (uint32_t{regs.cx} << 16) | regs.dx;

  platform::PortOut(kPitControlPort, kLatchChannel0);
  platform::PortOut(kPitControlPort, kSecondLatchCommand);
  (void)platform::PortIn(kPitChannel0Port);  // low byte, too fine to matter
  const uint8_t high = platform::PortIn(kPitChannel0Port);

  // The count runs down from 65536, so 256 - H is the part of the tick gone by. H = 0 in the
  // last 256 clocks of a tick gives 0, not 256: the reading falls back there until the tick
  // count steps up, which the player's wait must not take for the end of a delay.
  const uint32_t fraction = static_cast<uint32_t>(256 - high) & 0xFF;
  return ((ticks & 0xFFFFFF) << 8) | fraction;
}

// Measured from the end of the previous wait, so reading and drawing a frame are part of the
// next frame's delay. The machine runs the loop of readings (read, test, look for a key, read
// again), so that on its virtual clock it can move over the readings that cannot end it.
//
// A key waiting in the BIOS keyboard buffer, seen from its head and tail pointers without a
// call of the key service, ends the wait too. The callback looks for keys only between frames,
// so a long delay (Speed 65535 is a quarter of an hour) would otherwise leave the animation
// deaf to the key that should stop it; the callback after the next frame sees the key as
// usual. Peeking costs the wait none of the time it measures.
uint32_t WaitFineDelay(uint32_t mark, int32_t delay) {
  if (delay == 0) return mark;
  platform::ClockWait wait;
  wait.read = ReadFineClock;
  wait.passed = DelayHasPassed;
  wait.mark = mark;
  wait.delay = delay;
  wait.key_ends = true;
  return platform::WaitOnClock(wait);
}

}  // namespace fli
