#pragma once
// Drive C: on a host directory: 8.3 names and aliases, handles, searches, current directory.
namespace platform {

class Machine;

class DosDrive {
 public:
  explicit DosDrive(Machine& machine);

 private:
  Machine& machine_;
};

}  // namespace platform
