#pragma once
// The I/O port bus. Each device installs its own handlers in its constructor; a port nobody
// handles reads FFh and is reported once on standard error, never silently ignored.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace platform {

class Machine;

class Ports {
 public:
  // A device's handlers: plain functions called with the device and the port, so that the
  // ports a program polls in its busy loops (the timer's) cost one indirect call.
  using InFunction = uint8_t (*)(void* device, uint16_t port);
  using OutFunction = void (*)(void* device, uint16_t port, uint8_t value);
  // Handlers that carry their own state, for the ports read and written now and then.
  using InHandler = std::function<uint8_t()>;
  using OutHandler = std::function<void(uint8_t)>;

  explicit Ports(Machine& machine) : machine_(machine) {}
  Ports(const Ports&) = delete;
  Ports& operator=(const Ports&) = delete;

  // A null function or handler leaves that direction as it was.
  void Install(uint16_t port, void* device, InFunction in, OutFunction out);
  void Install(uint16_t port, InHandler in, OutHandler out);

  uint8_t In(uint16_t port) {
    const Slot& slot = SlotOf(port);
    return slot.in != nullptr ? slot.in(slot.in_device, port) : Unhandled(port);
  }
  void Out(uint16_t port, uint8_t value) {
    const Slot& slot = SlotOf(port);
    if (slot.out != nullptr) {
      slot.out(slot.out_device, port, value);
    } else {
      ReportUnhandled(port, "write");
    }
  }
  // A 16-bit OUT: the low byte to port, the high byte to port + 1 (index then data).
  void OutW(uint16_t port, uint16_t value);

 private:
  struct Slot {
    InFunction in = nullptr;
    void* in_device = nullptr;
    OutFunction out = nullptr;
    void* out_device = nullptr;
  };
  // Every port of the PC's devices lies below 400h (the ISA bus decodes ten address bits);
  // the few above are kept aside.
  static constexpr uint16_t kDirectPorts = 0x400;

  const Slot& SlotOf(uint16_t port) const {
    if (port < kDirectPorts) return direct_[port];
    const auto it = high_.find(port);
    return it != high_.end() ? it->second : empty_;
  }
  Slot& SlotForInstall(uint16_t port) { return port < kDirectPorts ? direct_[port] : high_[port]; }
  uint8_t Unhandled(uint16_t port);
  void ReportUnhandled(uint16_t port, const char* direction);

  const Slot empty_{};
  Machine& machine_;
  std::array<Slot, kDirectPorts> direct_{};
  std::unordered_map<uint16_t, Slot> high_;
  std::deque<InHandler> in_handlers_;  // the stateful handlers the slots point to
  std::deque<OutHandler> out_handlers_;
  std::unordered_set<uint32_t> reported_;
};

}  // namespace platform
