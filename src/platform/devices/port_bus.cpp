#include "platform/devices/port_bus.h"

#include <cstdio>

namespace platform {

void Ports::Install(uint16_t port, InHandler in, OutHandler out) {
  if (in) in_[port] = std::move(in);
  if (out) out_[port] = std::move(out);
}

uint8_t Ports::In(uint16_t port) {
  auto it = in_.find(port);
  if (it == in_.end()) {
    ReportUnhandled(port, "read");
    return 0xFF;
  }
  return it->second();
}

void Ports::Out(uint16_t port, uint8_t value) {
  auto it = out_.find(port);
  if (it == out_.end()) {
    ReportUnhandled(port, "write");
    return;
  }
  it->second(value);
}

void Ports::OutW(uint16_t port, uint16_t value) {
  Out(port, static_cast<uint8_t>(value & 0xFF));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Ports::ReportUnhandled(uint16_t port, const char* direction) {
  const uint32_t key = (uint32_t{port} << 1) | (direction[0] == 'w' ? 1u : 0u);
  if (reported_.insert(key).second) {
    std::fprintf(stderr, "retroview: unhandled port %s at %03Xh\n", direction, port);
  }
  (void)machine_;
}

}  // namespace platform
