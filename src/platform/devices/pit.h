#pragma once
// The programmable interval timer, channel 0, on ports 40h and 43h, computed from the clock.
#include <cstdint>

namespace platform {

class Machine;

class Pit {
 public:
  explicit Pit(Machine& machine);

 private:
  Machine& machine_;
};

}  // namespace platform
