#pragma once
// The machine's hardware, one member a device, built in the order written here: each device
// installs its own ports on the bus and may use the devices above it. What the BIOS sets up in
// them is done afterwards, by the BIOS start (bios/start.h).
#include <memory>

#include "platform/devices/keyboard.h"
#include "platform/devices/mouse.h"
#include "platform/devices/pit.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/sound_card.h"
#include "platform/devices/speaker.h"
#include "platform/devices/video_adapter.h"

namespace platform {

struct Devices {
  explicit Devices(Machine& owner, bool with_sound) : machine(owner) {
    if (with_sound) sound_card = std::make_unique<SoundCard>(machine, ports);
  }
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;

  Machine& machine;
  Ports ports{machine};
  VideoAdapter video{machine, ports};
  Pit pit{machine, ports};
  Keyboard keyboard{machine};
  Mouse mouse;
  Speaker speaker{machine, ports, pit};
  // Only with sound: without it the ports at 220h are nobody's, as on a PC without the card.
  std::unique_ptr<SoundCard> sound_card;
};

}  // namespace platform
