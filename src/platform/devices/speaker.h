#pragma once
// The PC speaker: a square-wave tone of a given frequency, on or off.
#include <cstdint>

namespace platform {

class Machine;

class Speaker {
 public:
  explicit Speaker(Machine& machine);

  void On(uint32_t hz);
  void Off();
  uint32_t Frequency() const { return hz_; }  // 0 when silent

 private:
  Machine& machine_;
  uint32_t hz_ = 0;
};

}  // namespace platform
