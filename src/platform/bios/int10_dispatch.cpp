// INT 10h: every call is traced with its registers as given, then handed to its function.
#include "platform/bios.h"
#include "platform/bios/int10_internal.h"

namespace platform {

bool HasEgaBios(DisplayClass display) { return display != DisplayClass::Cga && display != DisplayClass::Mono; }

void Int10(Registers& regs) {
  Machine& machine = TheMachine();
  machine.Emit("int10", {{"ax", unsigned{regs.ax}}, {"bx", unsigned{regs.bx}}, {"cx", unsigned{regs.cx}},
                         {"dx", unsigned{regs.dx}}});
  switch (regs.ah()) {
    case 0x00: Int10SetMode(machine, regs); break;
    case 0x01: Int10CursorShape(machine, regs); break;
    case 0x02: Int10SetCursor(machine, regs); break;
    case 0x03: Int10GetCursor(machine, regs); break;
    case 0x0B: Int10ColourPalette(machine, regs); break;
    case 0x0F: Int10GetMode(machine, regs); break;
    case 0x10: Int10PaletteRegisters(machine, regs); break;
    case 0x12: Int10AlternateSelect(machine, regs); break;
    case 0x1A: Int10DisplayCombination(machine, regs); break;
    case 0x4F: Int10Vesa(machine, regs); break;
    default: break;  // not provided: the registers stay as they were
  }
}

}  // namespace platform
