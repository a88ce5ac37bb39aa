#pragma once
// The machine's hardware, one member a device, built in the order written here: each device
// installs its own ports on the bus and may use the devices above it. What the BIOS sets up in
// them is done afterwards, by the BIOS start (bios/start.h).
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse.h"
#include "platform/devices/pit.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/speaker.h"
#include "platform/devices/video_adapter.h"

namespace platform {

struct Devices {
  explicit Devices(Machine& owner) : machine(owner) {}
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;

  Machine& machine;
  Ports ports{machine};
  VideoAdapter video{machine, ports};
  Pit pit{machine, ports};
  Keyboard keyboard{machine};
  Mouse mouse;
  Speaker speaker{machine, ports, pit};
};

}  // namespace platform
