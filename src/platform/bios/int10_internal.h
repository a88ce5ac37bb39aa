#pragma once
// The video BIOS behind INT 10h, one group of functions a file: modes, palette, information,
// cursor. Each handler works on the machine's adapter and data area.
#include <cstdint>

#include "platform/bios.h"
#include "platform/machine.h"

namespace platform {

class VideoAdapter;

// The start-up mode set of the BIOS, before the program runs: not traced.
void VideoBiosPowerOn(Machine& machine, VideoAdapter& video);
// AH=00h without the trace. False when the class cannot show the mode (nothing changes).
bool VideoBiosSetMode(Machine& machine, VideoAdapter& video, uint8_t al);
// The same for a VESA mode (100h and up), memory kept when keep is set.
bool VideoBiosSetVesaMode(Machine& machine, VideoAdapter& video, uint16_t mode, bool keep);

void Int10SetMode(Machine& machine, Registers& regs);         // 00h
void Int10GetMode(Machine& machine, Registers& regs);         // 0Fh
void Int10CursorShape(Machine& machine, Registers& regs);     // 01h
void Int10SetCursor(Machine& machine, Registers& regs);       // 02h
void Int10GetCursor(Machine& machine, Registers& regs);       // 03h
void Int10ColourPalette(Machine& machine, Registers& regs);   // 0Bh
void Int10PaletteRegisters(Machine& machine, Registers& regs);  // 10h
void Int10AlternateSelect(Machine& machine, Registers& regs);   // 12h
void Int10DisplayCombination(Machine& machine, Registers& regs);  // 1Ah
void Int10Vesa(Machine& machine, Registers& regs);            // 4Fh, the VESA BIOS extension

// True for the EGA and VGA-class BIOSes, which keep the EGA extensions of the data area.
bool HasEgaBios(DisplayClass display);

}  // namespace platform
