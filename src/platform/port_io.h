#pragma once
// I/O port access for the program, as IN and OUT instructions.
#include <cstdint>

namespace platform {

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
// A 16-bit OUT: low byte to port (the index), high byte to port + 1 (the data).
void PortOutW(uint16_t port, uint16_t value);

}  // namespace platform
