#pragma once
// The run time's state: pending I/O result, heap, exit chain, standard output.
namespace platform {

class Machine;

class Runtime {
 public:
  explicit Runtime(Machine& machine);

 private:
  Machine& machine_;
};

}  // namespace platform
