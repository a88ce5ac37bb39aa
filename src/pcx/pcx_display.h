#pragma once
// The PCX display: one picture shown full screen in the mode its header and name call for.
#include <cstdint>
#include <string_view>

namespace pcx {

// Module initialisation: the module's state (pcx_state.h) to its start values.
void InitPcxModule();

// Shows the picture until a key (seconds 0) or for that many seconds; returns in text mode 3.
void ShowPcx(std::string_view name, uint16_t seconds);
// One display, then a key wait; the key is read and dropped.
void ShowPcxUntilKey(std::string_view name);
// One display: open, header, mode, palette, lines, close, with an alert on any failure.
void DisplayPcxFile(std::string_view name);
// INT 10h AH=00h; bit 7 clear, so the BIOS clears display memory.
void SetBiosMode(uint8_t mode);

}  // namespace pcx
