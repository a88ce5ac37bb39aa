/*
 * Passes the program's port reads and writes to the ports object of TheMachine()'s devices,
 * keeping no state here.
 */
#include "platform/port_io.h"

#include "platform/devices/devices.h"
#include "platform/machine.h"

namespace platform {

uint8_t PortIn(uint16_t port) { return TheMachine().devices().ports.In(port); }

void PortOut(uint16_t port, uint8_t value) { TheMachine().devices().ports.Out(port, value); }

void PortOutW(uint16_t port, uint16_t value) { TheMachine().devices().ports.OutW(port, value); }

}  // namespace platform
