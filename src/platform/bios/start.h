#pragma once
// What the BIOS does at power-on, after the devices are built and before any software runs.
namespace platform {

class Machine;

// The timer's counters as the BIOS programs them and the tick count from the time of day, the
// keyboard buffer, the equipment word and the start-up video mode (03h, 07h on the monochrome
// class) with its data area. Not traced: it happens before the program.
void BiosStart(Machine& machine);

}  // namespace platform
