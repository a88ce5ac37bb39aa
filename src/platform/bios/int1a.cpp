// INT 1Ah: the BIOS time-of-day service.
#include "platform/bios.h"
#include "platform/bios/data_area.h"
#include "platform/devices/devices.h"
#include "platform/machine.h"

namespace platform {

namespace {

// AH=00h: the tick count is time-dependent, so reading it is a poll.
void ReadTickCount(Machine& machine, Registers& regs) {
  machine.Poll();
  machine.devices().pit.UpdateBiosTicks();
  BiosDataArea& bda = machine.bda();
  regs.dx = BdaWord(bda, kBdaTickCount);
  regs.cx = BdaWord(bda, kBdaTickCount + 2);
  // The flag is handed out once: whoever reads first after midnight takes it.
  regs.set_al(BdaByte(bda, kBdaMidnightFlag));
  PutBdaByte(bda, kBdaMidnightFlag, 0);
}

}  // namespace

void Int1A(Registers& regs) {
  Machine& machine = TheMachine();
  if (regs.ah() == 0x00) ReadTickCount(machine, regs);
  // Other functions (setting the count, the real-time clock) are not used by the program and
  // leave the registers alone.
}

}  // namespace platform
