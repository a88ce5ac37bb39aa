#include "platform/port_io.h"

#include "platform/devices/port_bus.h"
#include "platform/machine.h"

namespace platform {

uint8_t PortIn(uint16_t port) { return TheMachine().ports().In(port); }

void PortOut(uint16_t port, uint8_t value) { TheMachine().ports().Out(port, value); }

void PortOutW(uint16_t port, uint16_t value) { TheMachine().ports().OutW(port, value); }

}  // namespace platform
