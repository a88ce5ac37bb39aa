#pragma once
// The PC speaker: a square-wave tone of a given frequency, on or off. The toolkit switches it
// directly (On/Off); a program may also drive it as the hardware is driven: port 61h bits 0
// (counter 2 gate) and 1 (speaker data), with the frequency from PIT counter 2 (port 42h).
#include <cstdint>

namespace platform {

class Machine;
class Pit;
class Ports;

class Speaker {
 public:
  // Installs port 61h and follows counter 2 of the timer.
  Speaker(Machine& machine, Ports& ports, Pit& pit);

  void On(uint32_t hz);
  void Off();
  uint32_t Frequency() const { return hz_; }  // 0 when silent

 private:
  uint8_t ReadPort61() const;
  void WritePort61(uint8_t value);
  void FollowPorts();

  Machine& machine_;
  uint32_t hz_ = 0;
  uint8_t port61_ = 0;
  uint32_t port_hz_ = 0;  // the tone the ports last asked for
};

}  // namespace platform
