// INT 1Ah: the BIOS time-of-day service.
#include "platform/bios.h"
#include "platform/devices/pit.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kBdaTickCount = 0x6C;
constexpr uint16_t kBdaMidnightFlag = 0x70;

// AH=00h: the tick count is time-dependent, so reading it is a poll.
void ReadTickCount(Machine& machine, Registers& regs) {
  machine.Poll();
  machine.pit().UpdateBiosTicks();
  BiosDataArea& bda = machine.bda();
  regs.dx = static_cast<uint16_t>(bda[kBdaTickCount] | bda[kBdaTickCount + 1] << 8);
  regs.cx = static_cast<uint16_t>(bda[kBdaTickCount + 2] | bda[kBdaTickCount + 3] << 8);
  // The flag is handed out once: whoever reads first after midnight takes it.
  regs.set_al(bda[kBdaMidnightFlag]);
  bda[kBdaMidnightFlag] = 0;
}

}  // namespace

void Int1A(Registers& regs) {
  Machine& machine = TheMachine();
  if (regs.ah() == 0x00) ReadTickCount(machine, regs);
  // Other functions (setting the count, the real-time clock) are not used by the program and
  // leave the registers alone.
}

}  // namespace platform
