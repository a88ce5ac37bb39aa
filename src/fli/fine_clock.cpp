#include "fli/fine_clock.h"

#include "platform/bios.h"
#include "platform/port_io.h"

namespace fli {

namespace {

constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitControlPort = 0x43;
constexpr uint8_t kChannel0LowHighMode2Binary = 0x34;
constexpr uint8_t kLatchChannel0 = 0x00;
// A second latch command: the timer ignores it while the first latched count is unread.
constexpr uint8_t kSecondLatchCommand = 0x01;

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

}  // namespace fli
