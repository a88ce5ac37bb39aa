// INT 10h AX=1A00h (display combination) and AH=12h BL=10h (EGA information): the answers by
// which a program finds out which adapter it runs on.
#include "platform/bios/int10_internal.h"
#include "platform/devices/video_adapter.h"

namespace platform {

namespace {

// Active display codes: 08h VGA with colour display, 0Ch MCGA with analog colour display,
// 06h PGA with colour display. EGA, CGA and MDA BIOSes do not know the call.
bool CombinationCode(DisplayClass display, uint8_t& code) {
  switch (display) {
    case DisplayClass::Vga: code = 0x08; return true;
    case DisplayClass::Mcga: code = 0x0C; return true;
    case DisplayClass::Pga: code = 0x06; return true;
    default: return false;
  }
}

}  // namespace

void Int10DisplayCombination(Machine& machine, Registers& regs) {
  uint8_t code = 0;
  if (regs.al() != 0x00 || !CombinationCode(machine.video().Class(), code)) return;
  regs.set_al(0x1A);
  regs.set_bl(code);
  regs.set_bh(0x00);
}

void Int10AlternateSelect(Machine& machine, Registers& regs) {
  if (regs.bl() != 0x10) return;
  const DisplayClass display = machine.video().Class();
  if (display != DisplayClass::Ega && display != DisplayClass::Vga && display != DisplayClass::Pga) return;
  regs.set_bh(0x00);  // colour ports
  regs.set_bl(0x03);  // 256 KiB
  regs.cx = 0x0009;   // no feature bits; switches: Enhanced Color Display at 350 lines
}

}  // namespace platform
