#pragma once
// The I/O port bus. Each device installs its own handlers in its constructor; a port nobody
// handles reads FFh and is reported once on standard error, never silently ignored.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace platform {

class Machine;

class Ports {
 public:
  using InHandler = std::function<uint8_t()>;
  using OutHandler = std::function<void(uint8_t)>;

  explicit Ports(Machine& machine) : machine_(machine) {}

  void Install(uint16_t port, InHandler in, OutHandler out);

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // A 16-bit OUT: the low byte to port, the high byte to port + 1 (index then data).
  void OutW(uint16_t port, uint16_t value);

 private:
  void ReportUnhandled(uint16_t port, const char* direction);

  Machine& machine_;
  std::unordered_map<uint16_t, InHandler> in_;
  std::unordered_map<uint16_t, OutHandler> out_;
  std::unordered_set<uint32_t> reported_;
};

}  // namespace platform
