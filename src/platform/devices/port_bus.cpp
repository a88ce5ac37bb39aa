/*
 * Fills the per-port slots that In and Out dispatch through, wrapping stateful handlers to fit the
 * same plain-function call, and reports accesses that find no handler.
 */
#include "platform/devices/port_bus.h"

#include <cstdio>

namespace platform {

void Ports::Install(uint16_t port, void* device, InFunction in, OutFunction out) {
  Slot& slot = SlotForInstall(port);
  if (in != nullptr) {
    slot.in = in;
    slot.in_device = device;
  }
  if (out != nullptr) {
    slot.out = out;
    slot.out_device = device;
  }
}

void Ports::Install(uint16_t port, InHandler in, OutHandler out) {
  Slot& slot = SlotForInstall(port);
  if (in) {
    slot.in = [](void* handler, uint16_t) { return (*static_cast<InHandler*>(handler))(); };
    // The slot keeps this address, so the container must not move its elements: a deque's
    // emplace_back leaves references to earlier ones valid, where a growing vector would not.
    slot.in_device = &in_handlers_.emplace_back(std::move(in));
  }
  if (out) {
    slot.out = [](void* handler, uint16_t, uint8_t value) { (*static_cast<OutHandler*>(handler))(value); };
    slot.out_device = &out_handlers_.emplace_back(std::move(out));
  }
}

void Ports::OutW(uint16_t port, uint16_t value) {
  Out(port, static_cast<uint8_t>(value & 0xFF));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Ports::Unhandled(uint16_t port) {
  ReportUnhandled(port, "read");
  return 0xFF;
}

void Ports::ReportUnhandled(uint16_t port, const char* direction) {
  // Bit 0 holds the direction, so a port's reads and writes are reported separately: 3C4h gives
  // 788h for a read, 789h for a write.
  const uint32_t key = (uint32_t{port} << 1) | (direction[0] == 'w' ? 1u : 0u);
  if (reported_.insert(key).second) {
    std::fprintf(stderr, "retroview: unhandled port %s at %03Xh\n", direction, port);
  }
  (void)machine_;
}

}  // namespace platform
